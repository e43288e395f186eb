// kesp: the kernel callback of continuous table movement (move-during-scan mode 4). One kernel per
// call; before every event block the slice position is recomputed for the table position at the
// loop's real-time clock, which the callback advances by exactly what it plays.
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_prep.h"
#include "loops/SeqLoop.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "sbb/FillRuns.h"
#include "trace/SeqTrace.h"

#include <algorithm>

namespace {

constexpr long kModePhaseCorrection = 0x2;
constexpr long kModeCheck = 0x8;
constexpr long kFatSat = 1;
constexpr long kFatSatQuick = 8;
constexpr double kFixedFrontSpoilMoment = 14400.0; // mT/m x us

#define KESP_CT_ERROR_AT() SEQ_TRACE_ERROR("Error at %s(%d).", __FILE__, __LINE__)

// Puts the readout switch back as the call found it, on every exit.
class ReadoutEnableRestore {
public:
  ReadoutEnableRestore() : m_lEnabled(fRTIsReadoutEnabled()) {}
  ~ReadoutEnableRestore() { fRTSetReadoutEnable(m_lEnabled); }
  ReadoutEnableRestore(const ReadoutEnableRestore&) = delete;
  ReadoutEnableRestore& operator=(const ReadoutEnableRestore&) = delete;

private:
  long m_lEnabled;
};

void setFlag(MdhProxy& rMdh, const MrBitField<64>& rFlag, bool bOn) {
  MrBitField<64> mask = rMdh.getEvalInfoMask();
  mask.setFlags(rFlag, bOn);
  rMdh.setEvalInfoMask(mask);
}

// The slice position for the table position at the loop's clock (readout header too, when given).
bool prepSlicePos(sSLICE_POS& rSLC, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sREADOUT* pADC,
                  NLS_STATUS* plStatus) {
  const NLS_STATUS lStatus =
      SeqLoop::prepSLICE_POS(rSLC, pMrProt, pSeqLim, pSeqExpo, RunLoop.getRTClock_us(), 0.0, pADC);
  if (!mrfw::isFailure(lStatus)) return true;
  *plStatus = lStatus;
  return false;
}

// Runs a saturation block with the adjustment-update value, which the block may consume.
bool runWithAdjUpdate(mrfw::sbb::PreparationBlock& rBlock, int& iAdjUpdate, MrProt* pMrProt, SeqLim* pSeqLim,
                      SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  rBlock.setAdjUpdate(iAdjUpdate);
  if (!rBlock.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return false;
  iAdjUpdate = rBlock.getAdjUpdate();
  return true;
}

} // namespace

NLS_STATUS fSEQRunKernel_ct(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                            long lPartition, long lLine) {
  static long lSatSpoilCounter = 0;
  static long lSignPE = 1;

  if (lSlice < 0 || lSlice >= kespNumberOfSlicePositions) {
    KESP_CT_ERROR_AT();
    return SEQU_ERROR;
  }
  sSLICE_POS& rSLC = asSLC[lSlice];
  NLS_STATUS lStatus = SEQU_INTERNAL_OK;

  // 1. Partitions of the first line(s) beyond the lines to measure are dummy kernels.
  const long lPartitionLoop = RunLoop.getlPartitionLoopLength();
  const long lDummyKernels = RunLoop.getlLineLoopLength() * lPartitionLoop - lLinesToMeasure;
  const ReadoutEnableRestore readoutEnable;
  int iAdjUpdate = static_cast<int>(RunLoop.ct_adjUpdate(pMrProt));

  // 2., 3. Which saturations play in this call.
  const long lFat = static_cast<long>(pMrProt->preparationPulses().fatSuppression());
  const bool bOnSatLine = lLine == s_i32ZSeg - s_i32CSatShift;
  const bool bFatSat = (lFat == kFatSatQuick && bOnSatLine) || lFat == kFatSat;
  const bool bRSats = lNumberOfQuickPRSats > 0 ? bOnSatLine : lNumberOfRegularPRSats > 0;

  // 5a. The spoiler moments the fat saturation plays itself, added before the saturations play
  // so that the call knows how long they last.
  if (bFatSat) {
    bool bSpoilOk = true;
    if (GRAD_SPOIL_SCHEME(pMrProt) == 1) {
      if (bRSats)
        bSpoilOk = CSatFat.addRTSpoilMomFront(kFixedFrontSpoilMoment, kFixedFrontSpoilMoment, kFixedFrontSpoilMoment);
    } else {
      const bool bSchemeA = lFat == kFatSatQuick || lNumberOfQuickPRSats > 0;
      const SatSpoilFactors factors = fSatSpoilFactors(bSchemeA, RunLoop.isFirstSlice(), lSignPE);
      double adMoment[3];
      fSatSpoilMoments(factors, lSatSpoilCounter, lSignPE, adMoment);
      lSatSpoilCounter = fNextSatSpoilCounter(lSatSpoilCounter);
      bSpoilOk = CSatFat.addRTSpoilMomBack(adMoment[1], adMoment[0], adMoment[2]);
      if (bSchemeA) lSignPE = -lSignPE;
    }
    if (!bSpoilOk) {
      KESP_CT_ERROR_AT();
      return CSatFat.getNLSStatus();
    }
  }

  // Every call has the saturation time the preparation budgets (the longest a call plays): a
  // call that plays less waits for the rest first, so the kernel's excitation keeps its place in
  // the TR and the call lasts what the loop counts.
  long lSatTime_us = 0;
  if (bRSats)
    for (long r = 0; r < kespNumberOfRSats; ++r) lSatTime_us += SBBRSat[r].getDurationPerRequest();
  if (bFatSat && CSatFat.isSwitchedOn()) lSatTime_us += CSatFat.getDurationPerRequest();
  if (const long lLead_us = lMdsSatTimePerCall_us - lSatTime_us; lLead_us > 0) {
    lStatus = fSBBFillTimeRun(lLead_us);
    if (mrfw::isFailure(lStatus)) {
      KESP_CT_ERROR_AT();
      return lStatus;
    }
    RunLoop.addToRTClock_us(lLead_us);
  }

  // 4. Regional saturations; the last one played hands its ramp to the kernel unless the fat
  // saturation follows.
  if (bRSats) {
    for (long r = kespNumberOfRSats - 1; r >= 0; --r) {
      SeqBuildBlockRSat& rRSat = SBBRSat[r];
      if (!prepSlicePos(rSLC, pMrProt, pSeqLim, pSeqExpo, nullptr, &lStatus)) {
        KESP_CT_ERROR_AT();
        return lStatus;
      }
      rRSat.setPhaseInc(0.0);
      const bool bHandOver = !bFatSat && r == 0;
      if (bHandOver) {
        rRSat.setRTLastRampDownOutsideSBB(true);
        KESPKernel.setRampTimeofPreviousEB(rRSat.getRampTimeOutsideSBB());
      }
      if (!runWithAdjUpdate(rRSat, iAdjUpdate, pMrProt, pSeqLim, pSeqExpo, &rSLC)) {
        KESP_CT_ERROR_AT();
        return rRSat.getNLSStatus();
      }
      if (bHandOver) rRSat.setRTLastRampDownOutsideSBB(false);
      RunLoop.addToRTClock_us(rRSat.getDurationPerRequest());
    }
  }

  // 5. Fat saturation (its spoiler moments are added above).
  if (bFatSat) {
    if (!prepSlicePos(rSLC, pMrProt, pSeqLim, pSeqExpo, nullptr, &lStatus)) {
      KESP_CT_ERROR_AT();
      return lStatus;
    }
    CSatFat.setRFPhase(0.0);
    CSatFat.setRTLastRampDownOutsideSBB(true);
    if (!runWithAdjUpdate(CSatFat, iAdjUpdate, pMrProt, pSeqLim, pSeqExpo, &rSLC)) {
      KESP_CT_ERROR_AT();
      return CSatFat.getNLSStatus();
    }
    KESPKernel.setRampTimeofPreviousEB(CSatFat.getRampTimeOutsideSBB());
    CSatFat.setRTLastRampDownOutsideSBB(false);
    RunLoop.addToRTClock_us(CSatFat.isSwitchedOn() ? CSatFat.getDurationPerRequest() : 0);
  }

  // 6. Line and partition.
  if (lKernelMode & kModeCheck) {
    KESPKernel.setulUTIdent(9);
    KESPKernel.setlLineNumber(lLine);
    KESPKernel.setlPartNumber(lPartition);
  } else if (lKernelMode & kModePhaseCorrection) {
    KESPKernel.setulUTIdent(11);
    KESPKernel.setlLineNumber(lKSpaceCenterLine);
    KESPKernel.setlPartNumber(lKSpaceCenterPartition);
  } else if (lLine == 0 && lPartition < lDummyKernels) {
    KESPKernel.setulUTIdent(11);
    KESPKernel.setlLineNumber(lKSpaceCenterLine);
    KESPKernel.setlPartNumber(lKSpaceCenterPartition);
    fRTSetReadoutEnable(0);
  } else {
    KESPKernel.setulUTIdent(11);
    const long lIndex = lLine * lPartitionLoop + lPartition - lDummyKernels;
    if (lIndex < 0 || lIndex >= lLinesToMeasure) {
      KESP_CT_ERROR_AT();
      return SEQU_ERROR;
    }
    const long lLin = Reorder.getLinNo(lIndex);
    const long lPar = Reorder.getParNo(lIndex);
    KESPKernel.setlLineNumber(lLin);
    KESPKernel.setlPartNumber(lPar);
    const long lContrasts = std::clamp(pMrProt->contrasts(), 1L, SBBKESPKernel::kMaxContrasts);
    const bool bPhaseStab = pMrProt->phaseStabilize();
    const bool bCentreLine = lLin == Reorder.getKSCenterLin();
    for (long c = 0; c < lContrasts; ++c) {
      MdhProxy& rMdh = KESPKernel.ADC(c).Mdh();
      setFlag(rMdh, MDH_PHASESTABSCAN, false);
      setFlag(rMdh, MDH_FIRSTSCANINSLICE, lIndex == 0);
      setFlag(rMdh, MDH_LASTSCANINSLICE, lIndex == lLinesToMeasure - 1);
      setFlag(rMdh, MDH_PHASEFFT, lIndex == lLinesToMeasure - 1);
      setFlag(rMdh, MDH_D3FFT, false);
      setFlag(rMdh, MDH_MDS_REF_POSITION, bCentreLine && c == 0);
      setFlag(rMdh, MDH_RTFEEDBACK, bCentreLine);
      setFlag(rMdh, MDH_PATREFSCAN, Reorder.isPATRefScan(lLin, lPar, Reorder.getKSCenterLin(), Reorder.getKSCenterPar()));
      setFlag(rMdh, MDH_PATREFANDIMASCAN, Reorder.isPATRefAndImaScan(lIndex));
      if (bPhaseStab) {
        setFlag(rMdh, MDH_LASTSCANINMEAS, false);
        setFlag(rMdh, MDH_LASTSCANINCONCAT, false);
      } else {
        const bool bLastContrast = c == lContrasts - 1;
        setFlag(rMdh, MDH_LASTSCANINMEAS, bLastContrast && RunLoop.isLastScanInMeas());
        setFlag(rMdh, MDH_LASTSCANINCONCAT, bLastContrast && RunLoop.isLastScanInConcat());
      }
    }
    if (bPhaseStab) {
      KESPKernel.setbLastScanInMeas(RunLoop.isLastScanInMeas());
      KESPKernel.setbLastScanInConcat(RunLoop.isLastScanInConcat());
    }
  }

  // 7. TR fill, unless the loop plays it.
  KESPKernel.setlTRFill(RunLoop.getPerformTRFill() ? 0 : RunLoop.getlTRFill());
  KESPKernel.setlTRFillEnd(0);

  // 8. The first readout's header carries the current position.
  if (!prepSlicePos(rSLC, pMrProt, pSeqLim, pSeqExpo, &KESPKernel.ADC(0), &lStatus)) {
    KESP_CT_ERROR_AT();
    return lStatus;
  }

  // 9., 10. The kernel, with the RF-spoiling phase left as it is.
  KESPKernel.setdRFSpoilPhase(dRFSpoilPhase);
  KESPKernel.adjUpdate(iAdjUpdate);
  if (!KESPKernel.run(pMrProt, pSeqLim, pSeqExpo, &rSLC)) {
    KESP_CT_ERROR_AT();
    return KESPKernel.getNLSStatus();
  }

  // 11.
  KESPKernel.setRampTimeofPreviousEB(0);
  RunLoop.addToRTClock_us(KESPKernel.getlTRFill() + KESPKernel.getDurationPerRequest());
  return SEQU_INTERNAL_OK;
}
