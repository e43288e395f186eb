/*
 * Counts prep calls and logs received record ids per object, while one switch shared by all
 * objects makes reception fail.
 */
#include "rt/RealTimeControl.h"

#include "common/Context.h"
#include "rt/SEQData.h"

namespace {
bool s_bFailReceiveMouseData = false;
const bool s_registered =
    mrfw::registerReset("rt.receiveMouseData", [] { s_bFailReceiveMouseData = false; });
} // namespace

bool RealTimeControl::init(SeqLim*) {
  m_bInitialized = true;
  return true;
}
bool RealTimeControl::prep(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) {
  ++m_lPrepCount;
  return true;
}
bool RealTimeControl::receiveMouseData(SEQData& rData) {
  // Tested before the push, so a refused record leaves no id; accepted ids are appended even when
  // repeated.
  if (s_bFailReceiveMouseData) return false;
  m_alReceived.push_back(rData.id);
  return true;
}

void RealTimeControl::mrfw_failReceiveMouseData(bool bFail) { s_bFailReceiveMouseData = bFail; }
