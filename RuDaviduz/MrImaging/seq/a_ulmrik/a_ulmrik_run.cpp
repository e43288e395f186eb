// ulmrik: the kernel of one request: saturation and spoiler blocks, then one event block with the
// excitation, the encoding tables, the readout between oscillator set and reset, the rewinders and
// the spoiler, then the TR fill. The real-time build adds physiological gating on the respiratory
// gate: readouts off and the request played again while the gate is closed, and a wake-up wait for
// the gate after the block from reorder index 21 on.
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "sbb/FillRuns.h"
#include "sequtil/SUMeas.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace SEQ_ULMRIK {

namespace {
constexpr NLS_STATUS kError = 0xee14000d;
// The physiology unit gives no gate.
constexpr NLS_STATUS kNoGate = 0xef1403f3;
bool isFailure(NLS_STATUS l) { return (l & 0xC0000000u) != 0; }

// A gated run that gives up leaves the readouts as the caller had them.
NLS_STATUS noGate(bool bReadouts) {
  fRTSetReadoutEnable(bReadouts ? 1 : 0);
  return kNoGate;
}

#ifdef SEQ_REALTIME
// Offset of an index from the centre relative to the longer side; 0 without a side.
double relativeOffset(long lIndex, long lCentre, long lCount) {
  const long lSide = std::max(lCount - lCentre, lCentre);
  return lSide != 0 ? static_cast<double>(lIndex - lCentre) / static_cast<double>(lSide) : 0.0;
}
#endif
} // namespace

NLS_STATUS Ulmrik::runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                             long, long lLine) {
  // A closed gate plays the request again, as a loop with a bound, so a gate that never opens
  // ends the run instead of hanging it. The gate only disables readouts: those the loop disabled
  // (preparing scans) stay disabled.
  const bool bReadouts = fRTIsReadoutEnabled() != 0;
  for (long lClosed = 0;;) {
    bool bClosed = false;
    const NLS_STATUS lStatus =
        playKernel(pMrProt, pSeqLim, pSeqExpo, lKernelMode, lSlice, lLine, bReadouts, &bClosed);
    if (lStatus == kNoGate) return noGate(bReadouts);
    if (isFailure(lStatus) || !bClosed) return lStatus;
    if (++lClosed >= kMaxClosedGateQueries) {
      SEQ_TRACE_ERROR("%s: gate closed for %ld queries in a row, aborting", "Ulmrik::runl", lClosed);
      return noGate(bReadouts);
    }
  }
}

NLS_STATUS Ulmrik::playKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                              long lLine, bool bReadouts, bool* pbClosed) {
  static const char* const ptModule = "Ulmrik::runl";
  MrProt& P = *pMrProt;
  // 1. The slice positions hold kMaxSlices slices.
  if (lSlice < 0 || lSlice >= kMaxSlices) return kError;
  sSLICE_POS* pSLC = &m_asSLC[lSlice];
  MdhProxy& rMdh = m_sADC01.Mdh();
  const long lAcq = rMdh.getAcquisitionCounter();
  // 2.-4.
  m_REOInfo.setIsLastAverage(lAcq == P.averages() - 1);
  const long lReorderIndex = lLine;
  long lPar = 0;
  long lLin = lReorderIndex;
  if (lKernelMode != 8) {
    lPar = m_REOInfo.getParNo(lReorderIndex);
    lLin = m_REOInfo.getLinNo(lReorderIndex);
  }
  // Gating: the respiratory gate, counted (with a percentage W in long 1 of the work-in-progress
  // block) only inside a central ellipse of k-space.
  bool bWait = false;
  bool bClosed = false;
#ifdef SEQ_REALTIME
  if (m_ePhysioMethod1 == SEQ::METHOD_GATING) {
    bWait = lReorderIndex > 20;
    bClosed = m_PMU.getGateStatus(SEQ::SIGNAL_RESPIRATION) == 0;
    const long lW = P.wipMemBlock().alFree()[1];
    if (lW != 0) {
      const double dy = relativeOffset(lLin, m_lCenterLine, m_lLinesToMeasure);
      const double dz = relativeOffset(lPar, m_lCenterPartition, m_lPartitionsToMeasure);
      bClosed = bClosed && dy * dy + dz * dz <= 2.0 * (1.0 - static_cast<double>(lW) / 100.0);
    }
    fRTSetReadoutEnable(bReadouts && !bClosed ? 1 : 0);
  }
#else
  (void)bReadouts;
#endif
  *pbClosed = bClosed;
  const uint32_t ulMask = pSeqLim->getSeqDebugMode().getMask();
  if ((ulMask & 0x2000u) && (ulMask & 0x1u))
    SEQ_TRACE_INFO("%s: (slice=%ld, reorderindex=%ld, partition=%ld, line=%ld) ", ptModule, pSLC->getSliceIndex(),
                   lReorderIndex, lPar, lLin);
  // 5. RF spoiling state per slice.
  const bool bSpoil = static_cast<long>(P.fastImaging().RFSpoiling()) != 0;
  if (bSpoil) {
    const NLS_STATUS l = fSUVerifyRFSpoil(pMrProt, pSeqLim, lSlice, lSlice, &m_dRFSpoilPhase, &m_dRFSpoilIncrement,
                                          &m_dRFSpoilState1, &m_dRFSpoilState2, &m_adRFSpoilState[0], &m_adRFSpoilState[1],
                                          &m_adRFSpoilState[2], &m_adRFSpoilState[3], &m_adRFSpoilState[4],
                                          &m_adRFSpoilState[5]);
    if (isFailure(l)) {
      std::printf("%s Error from %s \n", ptModule, "fSUVerifyRFSpoiling");
      return l;
    }
  }
  // 6. Encoding amplitudes relative to the k-space centre. Every table that plays below is the one
  // prepared here.
  const long dl = lLin - m_lCenterLine;
  const long dp = lPar - m_lCenterPartition;
  const bool bPhaseBlock = m_lFlowCompPhase_SELECT == 3;
  const bool bPartitionBlock = m_lFlowCompSlice_SELECT == 5;
  if (!bPhaseBlock && !m_sTAB01.prepPE(pMrProt, dl)) return m_sTAB01.getNLSStatus();
  if (!m_sTAB02.prepPE(pMrProt, dl)) return m_sTAB02.getNLSStatus();
  if (!bPartitionBlock && !m_sTAB03.prep3D(pMrProt, dp)) return m_sTAB03.getNLSStatus();
  if (!m_sTAB04.prep3D(pMrProt, dp)) return m_sTAB04.getNLSStatus();
  if (bPhaseBlock && !m_TB_PE.updateAmplitude(pSeqLim, dl)) {
    std::printf("-------------------------\n");
    std::printf("fSEQRun -> line: %ld\n", lLin);
    return m_TB_PE.getNLSStatus();
  }
  if (bPartitionBlock && !m_TB_3D.updateAmplitude(pSeqLim, dp)) {
    std::printf("-------------------------\n");
    std::printf("fSEQRun -> Partition: %ld\n", lPar);
    return m_TB_3D.getNLSStatus();
  }
  // 7.-8. Data header.
  rMdh.setLineCounter(static_cast<uint16_t>(lLin));
  rMdh.setPartitionCounter(static_cast<uint16_t>(lPar));
  MrBitField<64> mask = rMdh.getEvalInfoMask();
  mask.addFlags(MDH_ONLINE);
  mask.setFlags(MDH_FIRSTSCANINSLICE, lReorderIndex == 0 && lAcq == 0);
  mask.setFlags(MDH_LASTSCANINSLICE,
                lReorderIndex + 1 == m_REOInfo.getNoOfReorderIndices() && lAcq + 1 == P.averages());
  const long lDim = static_cast<long>(P.kSpace().dimension());
  if (lDim == SEQ::DIM_3) {
    mask.setFlags(MDH_PHASEFFT, false);
    mask.setFlags(MDH_D3FFT, m_REOInfo.isPartitionFT(lReorderIndex));
  } else {
    mask.setFlags(MDH_PHASEFFT, m_REOInfo.isPhaseFT(lReorderIndex));
  }
  mask.setFlags(MDH_PATREFSCAN, m_REOInfo.isPATRefScan(lReorderIndex));
  mask.setFlags(MDH_PATREFANDIMASCAN, m_REOInfo.isPATRefAndImaScan(lReorderIndex));
  rMdh.setEvalInfoMask(mask);
  // 9. Oscillator set and reset around the readout.
  if (lDim == SEQ::DIM_2) {
    m_sADC01zSet.prepSet(*pSLC, m_sADC01, m_sGR_RO, dl, 0);
    m_sADC01zNeg.prepNeg(*pSLC, m_sADC01, m_sGR_RO, dl, 0);
  } else if (lDim == SEQ::DIM_3) {
    m_sADC01zSet.prepSet(*pSLC, m_sADC01, m_sGR_RO, dl, dp);
    m_sADC01zNeg.prepNeg(*pSLC, m_sADC01, m_sGR_RO, dl, dp);
  }
  // 10. RF spoiling: the increment grows by its step every call.
  if (bSpoil) {
    m_dRFSpoilIncrement += m_dRFSpoilIncrementStep;
    m_dRFSpoilPhase = std::fmod(m_dRFSpoilPhase + m_dRFSpoilIncrement, 360000.0);
    m_dRFSpoilIncrement = std::fmod(m_dRFSpoilIncrement, 360000.0);
  }
  const double dPhase = m_dRFSpoilPhase;
  m_SBBExcitation.setRFPhase(dPhase);
  m_sADC01zSet.increasePhase(dPhase);
  m_sADC01zNeg.decreasePhase(dPhase);
  // 11. Preparation blocks, each in its own event block.
  if (!m_MSat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_MSat.getNLSStatus();
  for (long i = 5; i >= 0; --i) {
    m_aRSat[i].setPhaseInc(dPhase);
    if (!m_aRSat[i].run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_aRSat[i].getNLSStatus();
  }
  m_TSat.setPhaseInc(dPhase);
  if (!m_TSat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_TSat.getNLSStatus();
  m_CSatFat.setRFPhase(dPhase);
  if (!m_CSatFat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_CSatFat.getNLSStatus();
  m_CSatWater.setRFPhase(dPhase);
  if (!m_CSatWater.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_CSatWater.getNLSStatus();
  if (!m_SpoilGrad.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_SpoilGrad.getNLSStatus();

  // 12. The kernel's event block. A block without its excitation or encoding is never played: the
  // first failing part ends the call with its status.
  NLS_STATUS lStatus = fRTEBInit(pSLC->getROT_MATRIX());
  if (isFailure(lStatus)) return lStatus;
  fRTEI(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sOsc0);
  if (bWait) fRTEI(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sWakeUp);
  if (!m_SBBExcitation.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    mrfw_fRTEBAbort();
    return m_SBBExcitation.getNLSStatus();
  }
  fRTEI(m_alStartTime[3], nullptr, nullptr, nullptr, nullptr, nullptr, &m_sGS_03, nullptr);
  fRTEI(m_alStartTime[4], nullptr, nullptr, nullptr, nullptr, nullptr, &m_sGS_05, nullptr);
  if (!bPhaseBlock) {
    fRTEI(m_alStartTime[8], nullptr, nullptr, nullptr, &m_sTAB01, nullptr, nullptr, nullptr);
  } else {
    m_TB_PE.setlStartTime(m_alStartTime[16]);
    if (!m_TB_PE.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      mrfw_fRTEBAbort();
      return m_TB_PE.getNLSStatus();
    }
  }
  if (!bPartitionBlock) {
    fRTEI(m_alStartTime[10], nullptr, nullptr, nullptr, nullptr, nullptr, &m_sTAB03, nullptr);
  } else {
    m_TB_3D.setlStartTime(m_alStartTime[15]);
    if (!m_TB_3D.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      mrfw_fRTEBAbort();
      return m_TB_3D.getNLSStatus();
    }
  }
  fRTEI(m_alStartTime[12], &m_sADC01zSet, nullptr, &m_sADC01, nullptr, nullptr, nullptr, nullptr);
  fRTEI(m_alStartTime[12] + m_sADC01.getRoundedDuration(1), &m_sADC01zNeg, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr);
  fRTEI(m_alStartTime[9], nullptr, nullptr, nullptr, &m_sTAB02, nullptr, nullptr, nullptr);
  fRTEI(m_alStartTime[11], nullptr, nullptr, nullptr, nullptr, nullptr, &m_sTAB04, nullptr);
  fRTEI(m_alStartTime[6], nullptr, nullptr, nullptr, nullptr, &m_sGR_02, nullptr, nullptr);
  fRTEI(m_alStartTime[7], nullptr, nullptr, nullptr, nullptr, &m_sGR_04, nullptr, nullptr);
  fRTEI(m_alStartTime[5], nullptr, nullptr, nullptr, nullptr, &m_sGR_RO, nullptr, nullptr);
  fRTEI(m_sGR_sp.getStartTime(), nullptr, nullptr, nullptr, nullptr, &m_sGR_sp, nullptr, nullptr);
  fRTEI(m_alStartTime[14], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  lStatus = fRTEBFinish();
  // 13.
  if (isFailure(lStatus)) {
    std::printf("%s Error from %s \n", ptModule, "fRTEBFinish [*0010*]");
    return lStatus;
  }
  const NLS_STATUS lFill = fSBBFillTimeRun(mySeqLoop.getlTRFill());
  if (isFailure(lFill)) return lFill;
  if (bWait && isFailure(fRTWaitForWakeup())) {
    SEQ_TRACE_ERROR("%s: no wake-up from the physiology unit, aborting", ptModule);
    return kNoGate;
  }
  return lStatus;
}

} // namespace SEQ_ULMRIK
