#include "rt/RealTimeControl.h"

#include "rt/SEQData.h"

bool RealTimeControl::init(SeqLim*) {
  m_bInitialized = true;
  return true;
}
bool RealTimeControl::prep(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) {
  ++m_lPrepCount;
  return true;
}
bool RealTimeControl::receiveMouseData(SEQData& rData) {
  m_alReceived.push_back(rData.id);
  return true;
}
