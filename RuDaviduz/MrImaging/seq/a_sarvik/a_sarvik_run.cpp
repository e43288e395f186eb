// sarvik: check, receive, run and the kernel callback (one kernel request: RF-spoil check, reorder
// look-up, the saturation blocks and the quick fat saturation's dummy kernels when due, the
// gradient-echo kernel).
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"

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

namespace {
// Checks or runs the prepared sequence through m_RunLoop and plays the kernels of one request.
// check hands the loop a reduced set of lines and switches m_RadialReorder into check mode for
// that time; run uses the normal table. Both refuse to start unless m_bPrepared is set. runKernel
// turns loop counters into an index of the reorder table, copies the entry to the kernel and its
// Mdh, and plays one kernel per segment. The RF spoil phase lives in members and so carries on
// from one request to the next.
constexpr NLS_STATUS kSuccess = 0x28140002;
constexpr NLS_STATUS kInternalSuccess = 0x28140001;
constexpr NLS_STATUS kError = 0xee14000d;
constexpr long kMaxSlices = 128;
} // namespace

NLSStatus Quendo::check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode*) {
  static const char* const ptModule = "Quendo::check";
  if (!m_bPrepared) {
    SEQ_TRACE_ERROR("%s: the protocol is not prepared", ptModule);
    return NLSStatus(kError);
  }
  const long S = pMrProt->fastImaging().segments();
  if (S <= 1) {
    // At most 768 indices are checked. With 500 lines and 80 partitions n is 1000, the rounded-up
    // division gives a skip of 2, and 500 indices remain.
    long n = 2 * std::max(m_lLines, m_lPartitions);
    long lSkipLines = 1;
    if (n > 768) {
      lSkipLines = (n + 767) / 768;
      n /= lSkipLines;
    }
    if (lSkipLines == 0) {
      SEQ_TRACE_ERROR("%s: Illegal value of lSkipLines: lSkipLines = 0  ", ptModule);
      return NLSStatus(kError);
    }
    m_RunLoop.setlinesToCheck(n);
    // Without segments runKernel uses the line number alone as table index, so running through the
    // lines with the single partition 0 is enough.
    for (long i = 0; i < n; ++i) m_RunLoop.setlineNoToCheck(i, i);
    m_RunLoop.setpartitionsToCheck(1);
    m_RunLoop.setparNoToCheck(0, 0);
    m_RadialReorder.setCheckMode(true, 1, lSkipLines > 1);
    m_RadialReorder.setlSkipLines(lSkipLines);
  } else if (pMrProt->kSpace().dimension() == SEQ::DIM_2) {
    // Only the first and last line of a segment are checked: 256 lines in 8 segments give 0 and
    // 31. Both partition entries are 0 in 2D.
    m_RunLoop.setlinesToCheck(2);
    m_RunLoop.setlineNoToCheck(0, 0);
    m_RunLoop.setlineNoToCheck(1, m_lLines / S - 1);
    m_RunLoop.setpartitionsToCheck(2);
    m_RunLoop.setparNoToCheck(0, 0);
    m_RunLoop.setparNoToCheck(1, 0);
  } else if (pMrProt->kSpace().dimension() == SEQ::DIM_3) {
    // First and last line are each entered twice, to go with the first and last partition: 240
    // lines in 8 segments give 0, 0, 29, 29.
    m_RunLoop.setlinesToCheck(4);
    m_RunLoop.setlineNoToCheck(0, 0);
    m_RunLoop.setlineNoToCheck(1, 0);
    m_RunLoop.setlineNoToCheck(2, m_lLines / S - 1);
    m_RunLoop.setlineNoToCheck(3, m_lLines / S - 1);
    m_RunLoop.setpartitionsToCheck(2);
    m_RunLoop.setparNoToCheck(0, 0);
    m_RunLoop.setparNoToCheck(1, m_lPartitions - 1);
  } else {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(pMrProt->kSpace().dimension()));
    return NLSStatus(kError);
  }
  const bool bOk = m_RunLoop.check(nullptr, pMrProt, pSeqLim, pSeqExpo, m_asSlicePos, &m_KESPKernel.ADC(0));
  // The reordering leaves check mode on every exit, so a later run walks the whole table.
  m_RadialReorder.setCheckMode(false, 0, false);
  m_RadialReorder.setlSkipLines(1);
  if (!bOk) return NLSStatus(m_RunLoop.getNLSStatus());
  return NLSStatus(kSuccess);
}

// Success is reported here with a different code, kInternalSuccess, than in check and run.
NLSStatus Quendo::receive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData) {
  if (!m_RunLoop.receive(pSeqLim, pSeqExpo, rData)) {
    SEQ_TRACE_ERROR("%s m_RunLoop.receive(...) returned NLS error!_NLS_0x%lx", "Quendo::receive",
                    static_cast<unsigned long>(m_RunLoop.getNLSStatus()));
    return NLSStatus(m_RunLoop.getNLSStatus());
  }
  return NLSStatus(kInternalSuccess);
}

NLSStatus Quendo::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const ptModule = "Quendo::run";
  if (!m_bPrepared) {
    SEQ_TRACE_ERROR("%s: the protocol is not prepared", ptModule);
    return NLSStatus(kError);
  }
  // The two messages have different conditions: a mask of 0x2002 prints only the finish, 0x2001
  // prints both.
  const uint32_t ulMask = pSeqLim->getSeqDebugMode().getMask();
  if ((ulMask & 0x2000u) && (ulMask & 0x1u))
    SEQ_TRACE_INFO("%s: () <%s> started", ptModule, pSeqLim->getLinkedSeqFilename());
  // A failed run returns at once, without the finish message.
  if (!m_RunLoop.run_new(nullptr, pMrProt, pSeqLim, pSeqExpo, m_asSlicePos, &m_KESPKernel.ADC(0)))
    return NLSStatus(m_RunLoop.getNLSStatus());
  if ((ulMask & 0x2000u) && (ulMask & 0x3u))
    SEQ_TRACE_INFO("%s: () <%s> finished", ptModule, pSeqLim->getLinkedSeqFilename());
  return NLSStatus(kSuccess);
}

// The increment itself grows on each call, so the phase rises quadratically. From zero with a
// delta of 50000 the phases are 50000, 150000, 300000 and then 500000 wrapped to 140000. Wrapping
// the increment does not alter later phases modulo 360000; it only keeps the number small.
void Quendo::advanceRFSpoilPhase() {
  m_dRFSpoilPhaseInc += m_dRFSpoilPhaseIncDelta;
  m_dRFSpoilPhase = std::fmod(m_dRFSpoilPhase + m_dRFSpoilPhaseInc, 360000.0);
  m_dRFSpoilPhaseInc = std::fmod(m_dRFSpoilPhaseInc, 360000.0);
}

// Plays all segments for one slice, partition and line. Preparation blocks come before the first
// segment only, and the first failing step ends the request with its status.
NLS_STATUS Quendo::runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                             long lPartition, long lLine) {
  static const char* const ptModule = "Quendo::runKernel";
  NLS_STATUS lStatus = kSuccess;
  MrProt& P = *pMrProt;
  const long S = P.fastImaging().segments();
  // The slice positions hold 128 slices.
  if (lSlice < 0 || lSlice >= kMaxSlices) return kError;
  sSLICE_POS* pSLC = &m_asSlicePos[lSlice];
  MdhProxy& rMdh = m_KESPKernel.ADC(0).Mdh();
  // Both flags are saved before the loop because the loop rewrites them; otherwise clearing them
  // on the first of several segments would lose them for the last.
  const bool bLastInMeas = rMdh.getEvalInfoMask().containsFlags(MDH_LASTSCANINMEAS);
  const bool bLastInConcat = rMdh.getEvalInfoMask().containsFlags(MDH_LASTSCANINCONCAT);
  m_KESPKernel.setulUTIdent(lKernelMode == 8 ? 9 : 11);
  // The repetition selects the run index only in mapping mode 2; otherwise it stays 0.
  m_KESPKernel.setlRunIndex(P.parametricMapping() == 2 ? m_RunLoop.getlCurrentRepetition() : 0);
  const bool bSpoil = P.fastImaging().RFSpoiling() != 0;
  for (long i = 0; i < S; ++i) {
    if (bSpoil) {
      // The check receives pointers to the phase state and runs before the phase is advanced for
      // this segment.
      lStatus = fSUVerifyRFSpoil(pMrProt, pSeqLim, !m_RunLoop.isFirstSlice(), lSlice, &m_dRFSpoilPhase,
                                 &m_dRFSpoilPhaseInc, &m_adRFSpoilCheck[0], &m_adRFSpoilCheck[1],
                                 &m_adRFSpoilCheck[2], &m_adRFSpoilCheck[3], &m_adRFSpoilCheck[4],
                                 &m_adRFSpoilCheck[5], &m_adRFSpoilCheck[6], &m_adRFSpoilCheck[7]);
      if (mrfw::isFailure(lStatus)) {
        std::printf("%s Error from %s \n", ptModule, "fSUVerifyRFSpoiling");
        return lStatus;
      }
    }
    // The counter starts at 0, so with 4 averages the last one has counter 3.
    m_RadialReorder.setIsLastAverage(rMdh.getAcquisitionCounter() == P.averages() - 1);
    long lIndex = lLine;
    if (lKernelMode == 8) {
      if (S > 1) lIndex = lLine * S + lPartition * m_lLinesToMeasure + i;
    } else if (S > 1) {
      // Lines are the outer step here. The same counters with 20 measured partitions give (40 + 1)
      // * 4 + 3 = 167.
      lIndex = (lLine * m_lPartitionsToMeasure + lPartition) * S + i;
    }
    m_KESPKernel.setlLineNumber(m_RadialReorder.getLinNo(lIndex));
    m_KESPKernel.setlPartNumber(m_RadialReorder.getParNo(lIndex));
    // In mode 8 the header keeps its marks, although line and partition numbers still come from
    // the table.
    if (lKernelMode != 8) {
      MrBitField<64> mask = rMdh.getEvalInfoMask();
      mask.setFlags(MDH_PHASEFFT, m_RadialReorder.isPhaseFT(lIndex));
      mask.setFlags(MDH_D3FFT, m_RadialReorder.isPartitionFT(lIndex));
      mask.setFlags(MDH_PATREFSCAN, m_RadialReorder.isPATRefScan(lIndex));
      mask.setFlags(MDH_PATREFANDIMASCAN, m_RadialReorder.isPATRefAndImaScan(lIndex));
      rMdh.setEvalInfoMask(mask);
    }
    // Fill time is applied only without segmentation; segmented kernels follow each other with
    // none.
    m_KESPKernel.setlTRFill(S == 1 ? m_RunLoop.getlTRFill() : 0);
    m_KESPKernel.setlTRFillEnd(0);
    // Advancing comes first, so the saturation blocks and the next kernel share one phase.
    if (bSpoil) advanceRFSpoilPhase();
    m_KESPKernel.setdRFSpoilPhase(m_dRFSpoilPhase);
    if (i == 0 && m_RunLoop.isPrepBlocksDue()) {
      // The lead time is played before the first saturation block; zero or less means no fill.
      if (m_lSatLeadTime_us > 0) {
        lStatus = fSBBFillTimeRun(m_lSatLeadTime_us);
        if (mrfw::isFailure(lStatus)) return lStatus;
      }
      // Element 1 runs before element 0, and both get the phase of the coming kernel.
      for (long k = 1; k >= 0; --k) {
        m_aRSat[k].setPhaseInc(m_dRFSpoilPhase);
        if (!m_aRSat[k].run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_aRSat[k].getNLSStatus();
      }
      m_CSat.setPhaseInc(m_dRFSpoilPhase);
      if (!m_CSat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_CSat.getNLSStatus();
      if (!m_SpoilGrad.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return m_SpoilGrad.getNLSStatus();
      if (static_cast<long>(P.preparationPulses().fatSuppression()) == 8) {
        // The dummy kernels play with the readouts off; the enable is restored on every exit.
        const long lEnabled = fRTIsReadoutEnabled();
        fRTSetReadoutEnable(0);
        for (long d = 0; d < m_lDummyKernels; ++d) {
          if (!m_KESPKernel.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
            SEQ_TRACE_ERROR("%s m_KESPKernel.run(...) return NLS error!_NLS_0x%lx", ptModule,
                            static_cast<unsigned long>(m_KESPKernel.getNLSStatus()));
            fRTSetReadoutEnable(lEnabled);
            return m_KESPKernel.getNLSStatus();
          }
          // Each dummy uses up one phase step, as an imaging kernel does. With 3 dummies the phase
          // has advanced four times in this pass before the imaging kernel plays.
          if (bSpoil) advanceRFSpoilPhase();
          m_KESPKernel.setdRFSpoilPhase(m_dRFSpoilPhase);
        }
        fRTSetReadoutEnable(lEnabled);
      }
    }
    // The mask is read again to keep the marks set above. With 4 segments only i = 3 can carry the
    // saved last-scan flags, so the end is not announced early.
    MrBitField<64> mask = rMdh.getEvalInfoMask();
    mask.setFlags(MDH_LASTSCANINMEAS, bLastInMeas && i == S - 1);
    mask.setFlags(MDH_LASTSCANINCONCAT, bLastInConcat && i == S - 1);
    rMdh.setEvalInfoMask(mask);
    if (!m_KESPKernel.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      SEQ_TRACE_ERROR("%s m_KESPKernel.run(...) return NLS error!_NLS_0x%lx", ptModule,
                      static_cast<unsigned long>(m_KESPKernel.getNLSStatus()));
      return m_KESPKernel.getNLSStatus();
    }
  }
  // Holds the latest status of the spoil check or the fill, or kSuccess if neither ran.
  return lStatus;
}
