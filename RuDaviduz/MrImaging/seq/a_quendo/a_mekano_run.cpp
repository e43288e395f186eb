// quendo: check, run and the kernel callback (one kernel request: reorder look-up, RF spoiling,
// the saturation and spoiler blocks when due, the gradient-echo kernel).
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTController.h"
#include "sbb/FillRuns.h"
#include "sequtil/SUMeas.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr NLS_STATUS kSeqSuccess = 0x28140002;
// kSeqError marks the refusals decided in this code, such as an unknown dimension or a slice index
// out of range. A block or loop that fails hands back its own status instead, so the caller sees
// where the failure arose.
constexpr NLS_STATUS kSeqError = 0xee14000d;
} // namespace

// Selects which lines and partitions the loop visits, then leaves the check itself to m_RunLoop.
// An unsegmented protocol walks through the reorder table in its own check mode, while a segmented
// one visits just the corners of the table.
NLSStatus cMekano::check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode*) {
  static const char* const ptModule = "cMekano::check";
  const long S = pMrProt->fastImaging().segments();
  if (S <= 1) {
    long n = 2 * std::max(m_lLinesToMeasure, m_lPartitionsToMeasure);
    long lSkipLines = 1;
    if (n > 768) {
      // Rounded up so that the reduced count stays within 768. With 600 lines, n is 1200, the skip
      // factor becomes (1200 + 767) / 768 = 2 and 600 entries are checked.
      lSkipLines = (n + 767) / 768;
      n /= lSkipLines;
    }
    m_RunLoop.setlinesToCheck(n);
    for (long i = 0; i < n; ++i) m_RunLoop.setlineNoToCheck(i, i);
    // One partition is enough here, because with fewer than two segments runKernel uses the line
    // number alone as its reorder index.
    m_RunLoop.setpartitionsToCheck(1);
    m_RunLoop.setparNoToCheck(0, 0);
    m_Reorder.setCheckMode(true, 1, lSkipLines > 1);
    m_Reorder.setlSkipLines(lSkipLines);
  } else if (pMrProt->kSpace().dimension() == SEQ::DIM_2) {
    // The first and the last shot of the table the loop plays (partial Fourier and parallel
    // imaging measure fewer lines than m_lLinesToMeasure).
    m_RunLoop.setlinesToCheck(2);
    m_RunLoop.setlineNoToCheck(0, 0);
    m_RunLoop.setlineNoToCheck(1, m_RunLoop.getLinesToMeasure() - 1);
    m_RunLoop.setpartitionsToCheck(2);
    m_RunLoop.setparNoToCheck(0, 0);
    m_RunLoop.setparNoToCheck(1, 0);
  } else if (pMrProt->kSpace().dimension() == SEQ::DIM_3) {
    // The first and the last shot and partition of the table the loop plays.
    m_RunLoop.setlinesToCheck(4);
    m_RunLoop.setlineNoToCheck(0, 0);
    m_RunLoop.setlineNoToCheck(1, 0);
    m_RunLoop.setlineNoToCheck(2, m_RunLoop.getLinesToMeasure() - 1);
    m_RunLoop.setlineNoToCheck(3, m_RunLoop.getLinesToMeasure() - 1);
    m_RunLoop.setpartitionsToCheck(2);
    m_RunLoop.setparNoToCheck(0, 0);
    m_RunLoop.setparNoToCheck(1, m_RunLoop.getPartitionsToMeasure() - 1);
  } else {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(pMrProt->kSpace().dimension()));
    return NLSStatus(kSeqError);
  }
  const bool bOk = m_RunLoop.check(nullptr, pMrProt, pSeqLim, pSeqExpo, m_asSLC, &m_KESPKernel.ADC(0));
  // The reordering leaves check mode on every exit.
  m_Reorder.setCheckMode(false, 0, false);
  // The skip factor goes back to 1 along with the check mode, before the result is tested.
  // Otherwise a failed check would leave a thinned table behind for the next user of m_Reorder.
  m_Reorder.setlSkipLines(1);
  if (!bOk) return NLSStatus(m_RunLoop.getNLSStatus());
  return NLSStatus(kSeqSuccess);
}

NLSStatus cMekano::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const ptModule = "cMekano::run";
  const uint32_t ulMask = pSeqLim->getSeqDebugMode().getMask();
  if ((ulMask & 0x2000u) && (ulMask & 0x1u))
    SEQ_TRACE_INFO("%s: () <%s> started", ptModule, pSeqLim->getLinkedSeqFilename());
#ifndef SEQ_REALTIME
  if (m_SequenceType == 2 && (ulMask & 0x1000000u)) {
    SeqUT.DisableTestCase(91, 12, "Intentional undersampling of the raw data matrix");
    SeqUT.DisableTestCase(96, 12, "Intentional undersampling of the raw data matrix");
    if (m_eMethod1 != 1) SeqUT.DisableTestCase(64, 12, "Triggered mekano uses NO relevant ADCs");
  }
#endif
  // Triggered view sharing: the real-time controller's switch is on for the run, with the TR, and
  // the fill before the run plays first.
  const bool bTriggeredViewSharing = m_SequenceType == 2 && m_eMethod1 != 1;
  RTController& rRT = RTController::getInstance();
  // Read before the switch is turned on, so that a completed run can put back the setting it
  // found.
  const bool bSwitch = rRT.getSwitch();
  if (bTriggeredViewSharing) {
    rRT.setSwitch(true);
    rRT.setTRTime_s(static_cast<double>(pMrProt->tr()[0]) * 1e-6);
    const NLS_STATUS lFill = fSBBFillTimeRun(m_lFillTimeBeforeRun_us);
    if (mrfw::isFailure(lFill)) return NLSStatus(lFill);
  }
  if (!m_RunLoop.run_new(nullptr, pMrProt, pSeqLim, pSeqExpo, m_asSLC, &m_KESPKernel.ADC(0)))
    return NLSStatus(m_RunLoop.getNLSStatus());
  if (bTriggeredViewSharing) rRT.setSwitch(bSwitch);
  if ((ulMask & 0x2000u) && (ulMask & 0x3u))
    SEQ_TRACE_INFO("%s: () <%s> finished", ptModule, pSeqLim->getLinkedSeqFilename());
  return NLSStatus(kSeqSuccess);
}

// Plays one shot: S kernels in a row for the given line and partition, with the saturation and
// spoiler blocks ahead of the first if they are due. A failing step returns at once, so the later
// segments of the shot are not played.
NLS_STATUS cMekano::runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                              long lPartition, long lLine) {
  static const char* const ptModule = "cMekano::runKernel";
  NLS_STATUS lStatus = kSeqSuccess;
  const long S = pMrProt->fastImaging().segments();
  if (lSlice < 0 || lSlice >= 128) return kSeqError;
  sSLICE_POS* pSLC = &m_asSLC[lSlice];
  MdhProxy& rMdh = m_KESPKernel.ADC(0).Mdh();
  // Both flags are read before the loop, because the loop clears them for each segment but the
  // last. Read inside the loop, they would already be lost when the last segment needs them.
  const bool bLastInMeas = rMdh.getEvalInfoMask().containsFlags(MDH_LASTSCANINMEAS);
  const bool bLastInConcat = rMdh.getEvalInfoMask().containsFlags(MDH_LASTSCANINCONCAT);
  m_KESPKernel.setulUTIdent(lKernelMode == 8 ? 9 : 11);
  for (long seg = 0; seg < S; ++seg) {
    const bool bSpoil = pMrProt->fastImaging().RFSpoiling() != 0;
    if (bSpoil) {
      lStatus = fSUVerifyRFSpoil(pMrProt, pSeqLim, !m_RunLoop.isFirstSlice(), lSlice, &m_dRFSpoilPhase,
                                 &m_dRFSpoilIncrement, &m_adRFSpoilCheck[0], &m_adRFSpoilCheck[1],
                                 &m_adRFSpoilCheck[2], &m_adRFSpoilCheck[3], &m_adRFSpoilCheck[4],
                                 &m_adRFSpoilCheck[5], &m_adRFSpoilCheck[6], &m_adRFSpoilCheck[7]);
      if (mrfw::isFailure(lStatus)) {
        std::printf("%s Error from %s \n", ptModule, "fSUVerifyRFSpoiling");
        return lStatus;
      }
    }
    // The counter starts at zero, so with 3 averages the last one is at counter 2. This is set
    // ahead of the look-ups below.
    m_Reorder.setIsLastAverage(rMdh.getAcquisitionCounter() == pMrProt->averages() - 1);
    long lIndex = 0;
    if (lKernelMode == 8) {
      lIndex = S < 2 ? lLine : lLine * S + lPartition * m_lPATLinesToMeasure + seg;
      m_KESPKernel.setlLineNumber(m_Reorder.getLinNo(lIndex));
      m_KESPKernel.setlPartNumber(m_Reorder.getParNo(lIndex));
    } else {
      lIndex = S < 2 ? lLine : (lLine * m_lPATPartitionsToMeasure + lPartition) * S + seg;
      m_KESPKernel.setlLineNumber(m_Reorder.getLinNo(lIndex));
      m_KESPKernel.setlPartNumber(m_Reorder.getParNo(lIndex));
      // The mask is a local copy, so the flags take effect only when it is written back. They are
      // set anew for each segment, as neighbouring table entries may differ in their FFT and
      // reference-scan roles.
      MrBitField<64> mask = rMdh.getEvalInfoMask();
      mask.setFlags(MDH_PHASEFFT, m_Reorder.isPhaseFT(lIndex));
      mask.setFlags(MDH_D3FFT, m_Reorder.isPartitionFT(lIndex));
      mask.setFlags(MDH_PATREFSCAN, m_Reorder.isPATRefScan(lIndex));
      mask.setFlags(MDH_PATREFANDIMASCAN, m_Reorder.isPATRefAndImaScan(lIndex));
      rMdh.setEvalInfoMask(mask);
    }
    // The last kernel of a shot ends where its gradients end when the loop's inversion follows.
    m_KESPKernel.setlTRFillEnd(seg == S - 1 ? m_lShotTail_us : 0);
    if (bSpoil) {
      // The increment grows before it is added, so the phase advances quadratically. From zero
      // with a step of 50000 the phases are 50000, 150000, 300000, then 500000 wrapped to 140000.
      // Wrapping the increment as well keeps it bounded without changing the wrapped phase.
      m_dRFSpoilIncrement += m_dRFSpoilIncrementStep;
      m_dRFSpoilPhase = std::fmod(m_dRFSpoilPhase + m_dRFSpoilIncrement, 360000.0);
      m_dRFSpoilIncrement = std::fmod(m_dRFSpoilIncrement, 360000.0);
    }
    m_KESPKernel.setdRFSpoilPhase(m_dRFSpoilPhase);
    m_lRepetitionCounter = m_RunLoop.getRepetitionCounter();
    // The preparation blocks belong in front of the whole shot, hence the test for segment 0. They
    // come after the phase update because the saturation pulses take the same phase as the kernel
    // that follows.
    if (m_RunLoop.isPrepBlocksDue() && seg == 0) {
      if (m_lSatLeadTime_us > 0) {
        lStatus = fSBBFillTimeRun(m_lSatLeadTime_us);
        if (mrfw::isFailure(lStatus)) return lStatus;
      }
      // Runs downwards, so m_RSat[1] plays before m_RSat[0].
      for (long i = 1; i >= 0; --i) {
        m_RSat[i].setPhaseInc(m_dRFSpoilPhase);
        if (!m_RSat[i].run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_RSat[i].getNLSStatus();
      }
      m_CSat.setRFPhase(m_dRFSpoilPhase);
      if (!m_CSat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_CSat.getNLSStatus();
      if (!m_SpoilGrad.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_SpoilGrad.getNLSStatus();
    }
    // Read again rather than reused, so the FFT and reference-scan flags set above survive. The
    // two end flags then reach just the final segment, which keeps the end of the measurement from
    // being announced in the middle of a shot.
    MrBitField<64> mask = rMdh.getEvalInfoMask();
    mask.setFlags(MDH_LASTSCANINMEAS, bLastInMeas && seg == S - 1);
    mask.setFlags(MDH_LASTSCANINCONCAT, bLastInConcat && seg == S - 1);
    rMdh.setEvalInfoMask(mask);
    const bool bTrigger = m_RunLoop.isSteadyStateTrigger();
    // The state is kept between calls, so a line is traced only when the trigger changes. On at
    // 1200.0 ms and off at 1350.5 ms reports a dT of 150.5 ms.
    if (bTrigger != m_bSteadyStateTrigger) {
      const double t = RTController::getInstance().getCurrentTime_ms();
      if (bTrigger) {
        m_dSteadyStateTriggerOnTime_ms = t;
        SEQ_TRACE_ERROR("%s: SteadyStateTrigger  ON at %9.3f msec", ptModule, t);
      } else {
        SEQ_TRACE_ERROR("%s: SteadyStateTrigger OFF at %9.3f msec (dT %5.3f ms)", ptModule, t,
                        t - m_dSteadyStateTriggerOnTime_ms);
      }
      m_bSteadyStateTrigger = bTrigger;
    }
    if (!m_KESPKernel.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      SEQ_TRACE_ERROR("%s m_KESPKernel.run(...) return NLS error!_NLS_0x%lx", ptModule,
                      static_cast<unsigned long>(m_KESPKernel.getNLSStatus()));
      return m_KESPKernel.getNLSStatus();
    }
    // Cleared after each kernel that succeeded, so the later segments of the shot no longer count
    // as the beginning of a repetition.
    m_RunLoop.clearBeginningOfNewRepetition();
    if (m_SequenceType == 2) m_RunLoop.setdLastTimeToCenterPlayedOutSec(m_KESPKernel.getdLastTimeToCenterPlayedOutSec());
  }
  return lStatus;
}
