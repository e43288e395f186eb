#pragma once
// RealTimeControl: real-time control data of a sequence (mouse data from the host). init and prep
// keep what they were given; receiveMouseData records each record.
#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SEQData;

class RealTimeControl {
public:
  RealTimeControl() = default;
  virtual ~RealTimeControl() = default;

  virtual bool init(SeqLim* pSeqLim);
  virtual bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC);
  virtual bool receiveMouseData(SEQData& rData);

  bool mrfw_isInitialized() const { return m_bInitialized; }
  long mrfw_prepCount() const { return m_lPrepCount; }
  // Ids of the records received, in order.
  const std::vector<long>& mrfw_received() const { return m_alReceived; }
  // Stand-in fault switch: receiveMouseData records nothing and fails while it is set. Cleared by
  // mrfw::resetForTest.
  static void mrfw_failReceiveMouseData(bool bFail);

private:
  bool m_bInitialized = false;
  long m_lPrepCount = 0;
  std::vector<long> m_alReceived;
};
