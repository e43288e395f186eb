#include "RuDaviduz/MrImaging/seq/a_quendo/SeqLoopAdvMRA.h"

#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

namespace {
constexpr NLS_STATUS kLoopFailure = 0xE8240015u;
} // namespace

bool SeqLoopAdvMRA::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (pMrProt != nullptr) {
    const long lRefScanMode = static_cast<long>(pMrProt->PAT().RefScanMode());
    if (lRefScanMode == 0x40 || lRefScanMode == 0x10) {
      SEQ_TRACE_ERROR("%s: tPAT share dimensions PHS and AVE are not supported", "SeqLoopAdvMRA::prep");
      // The refusal is a failure of the loop: its status says so, so that the caller never goes on
      // with an unprepared loop.
      m_NLSStatus = kLoopFailure;
      return false;
    }
  }
  return SeqLoop::prep(pMrProt, pSeqLim, pSeqExpo);
}

// With the view-sharing switch off each override is the framework's operation.
double SeqLoopAdvMRA::getTotalMeasTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) {
  return SeqLoop::getTotalMeasTimeUsec(pMrProt, pSeqLim);
}

bool SeqLoopAdvMRA::runRepetitionLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_bBeginningOfNewRepetition = true;
  return SeqLoop::runRepetitionLoop(pMrProt, pSeqLim, pSeqExpo);
}

bool SeqLoopAdvMRA::runPreparingScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  return SeqLoop::runPreparingScans(pMrProt, pSeqLim, pSeqExpo);
}

long SeqLoopAdvMRA::calcKernelRequestsPerMeasurement(SeqLim* pSeqLim, long lLinesPerCall) {
  return SeqLoop::calcKernelRequestsPerMeasurement(pSeqLim, lLinesPerCall);
}

bool SeqLoopAdvMRA::performStandardECG(MrProt* pMrProt, SeqLim* pSeqLim) {
  return SeqLoop::performStandardECG(pMrProt, pSeqLim);
}

long SeqLoopAdvMRA::getActualTimeToCenter_us(MrProt* pMrProt, long lCalls) const {
  return pMrProt != nullptr ? pMrProt->tr()[0] * lCalls : 0;
}
