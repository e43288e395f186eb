#pragma once
// sarvik: the breath-hold 3D volume sequence on the gradient-echo kernel (at most 2 contrasts),
// as one sequence object of class Quendo. This header holds the object's timing maths of the fat
// suppression and the echoes (inversion time that nulls a tissue, SPIR dwell time, the quick fat
// saturation's flip angle for linear order, fat/water in- and opposed-phase periods) and the
// members they read.
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBKESPKernel.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/Tamrix.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik_UI.h"
#include "common/NLSStatus.h"
#include "config/MeasNucleus.h"
#include "loops/SeqLoopBH.h"

#include <typeinfo>
#include "reorder/ReorderInfoRadial.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "sbb/SBBList.h"
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#ifndef SEQ_REALTIME
#include "uilink/Forbidden.h"
#endif
#include "seqif/EntryPoints.h"
#include "seqif/SeqRunKernel.h"
#include "seqif/Sequence.h"

#include <memory>

class MrProt;
class SeqLim;
class SeqExpo;

// The kernel and the loop as the object embeds them: nothing but their own destructor.
class SBBKESPKernelRepaired : public SBBKESPKernel {
public:
  using SBBKESPKernel::SBBKESPKernel;
  ~SBBKESPKernelRepaired() override = default;
};

class SeqLoopRepaired : public SeqLoopBH {
public:
  ~SeqLoopRepaired() override = default;

protected:
  // Replaces no step of the dry walk: the time queries count alike call periods.
  bool dryWalkStepsAreTheFrameworks() const override { return typeid(*this) == typeid(SeqLoopRepaired); }
};

class Quendo : public SeqIF_UIHandlersPAT, public SeqRunKernel {
public:
  Quendo();
  ~Quendo() override;

  // Declares the limits of the breath-hold volume protocol, reads the inline image filter switch
  // and initialises the loop: 0x28140002, else the failing step's code.
  NLSStatus initialize(SeqLim* pSeqLim) override;
  // Checks the protocol and prepares the reordering, the loop, the pulse, the kernel and the
  // saturation blocks; fills the export record. 0x28140001 (the parallel-imaging completion's
  // code) on success; in the protocol-update context TOM, TE and TR may be corrected.
  NLSStatus prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // Lets the loop run the kernel in check mode for chosen lines and partitions: 0x28140002, else
  // 0xee14000d or the loop's status. The reordering leaves its check mode on every exit.
  NLSStatus check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode* pCheckMode) override;
  // Plays the prepared measurement through the loop: 0x28140002 or the loop's status.
  NLSStatus run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // Forwards feedback to the loop: 0x28140001 or the loop's status.
  NLSStatus receive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData) override;
  // One kernel request of the loop: the saturation blocks and the quick fat saturation's dummy
  // kernels (readouts off) when due, then the kernel at the reordering's line and partition.
  NLS_STATUS runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                       long lPartition, long lLine) override;
  // Replaces the protocol-card object by a new one (host build; the real-time build has no cards):
  // 0x28140001, or 0xee14000d when it cannot be made.
  virtual NLS_STATUS createUI(SeqLim* pSeqLim);
  long getSequenceType() const { return m_eSequenceType; }
  double getRFSpoilPhaseIncDelta() const { return m_dRFSpoilPhaseIncDelta; }
  long getScanTimeAdditional() { return m_RunLoop.getScanTimeAdditional(); }
  SBBKESPKernelRepaired& getpKernel() { return m_KESPKernel; }
  SeqLoopRepaired* getpRunLoop() { return &m_RunLoop; }
  Quendo_UI* getpUI() const { return m_pUI.get(); }
  UIHandlers& getUIHandlers() { return m_UIHandlers; }
  enum m_ReadoutAsymChoice : int { ReadoutAsymDefault = 0 };
  m_ReadoutAsymChoice getReadoutAsymControl() const { return m_eReadoutAsymChoice; }
  void setReadoutAsymControl(m_ReadoutAsymChoice e) { m_eReadoutAsymChoice = e; }

  // Inversion time TI (ms) that nulls a magnetization of relaxation time T1 (ms) after an
  // inversion of angle beta followed by n excitations of angle alpha_r (degrees), t1 after the
  // inversion, repeated every Trep (ms). False (TI 0) when a denominator vanishes.
  bool calcTInull(double alpha_r, double beta, double t1, double Trep, long n, double T1, double& TI);
  // Dwell time (us, multiple of 10, at least 10) of the SPIR fat suppression; false (0) when the
  // inversion time cannot be computed. The second argument is not read.
  bool calcSPIRTime(MrProt* pMrProt, long lUnused, long lScanTimeSats, long& lDwell);
  // Flip angle (degrees) of the quick fat saturation that leaves fat at zero when the k-space
  // centre partition is measured in linear order; false with -1.0 (no solution) or 180.0 (out
  // of range).
  bool calcCSATFlipAngleLinear(MrProt* pMrProt, SeqLim* pSeqLim, double& dFlipAngle);

  // Fat/water in-phase period (us, whole 10 us; 0 without a Larmor constant or a field) and the
  // opposed-phase time (half of it), cached per transmit nucleus and field.
  long getlInPhaseDuration(MrProt* pMrProt);
  long getlOpposedPhaseDuration(MrProt* pMrProt);
  long roundUpToNextInPhaseTime(MrProt* pMrProt, long lTime);
  long roundUpToNextOpposedPhaseTime(MrProt* pMrProt, long lTime);
  bool isInPhase(MrProt* pMrProt, long lTime);
  bool isOpposedPhase(MrProt* pMrProt, long lTime);
  // Moves the first echo to the nearer of the two phases and the second by the same amount, then
  // up to the other phase; false when there is no period.
  bool findInOpposedPhaseEchoTimes(MrProt* pMrProt, long& lTE0, long& lTE1);

  // Reorder types of the k-space order.
  enum m_ReorderType : int { ReorderLinear = 0, ReorderCentric = 1, ReorderRadial = 2, ReorderBolus = 3 };
  // Chooses the k-space order for the protocol and writes it into the reordering: 0x28140002, or
  // 0xee14000d for a combination the sequence cannot measure.
  virtual NLS_STATUS ConfigureReordering(const MrProt* pMrProt, const SeqLim* pSeqLim, ReorderInfoRadial& rReorder,
                                         m_ReorderType& rType);
  // Partial-Fourier factors, order and table of the measured reordering, with the k-space counts
  // (the two doubles are not read): 0x28140002, 0xee14000d or the reordering's status.
  virtual NLS_STATUS fCalculateReordering(MrProt* pMrProt, SeqLim* pSeqLim, double d1, double d2, long* plLines,
                                          long* plLinesToMeasure, long* plKSpaceCenterLine, long* plPartitions,
                                          long* plPartitionsToMeasure, long* plKSpaceCenterPartition);
  // Chooses and prepares the excitation pulse for the protocol (slab-selective external pulse by
  // pulse type, scanner and flip angle, or a non-selective rectangle): *ppPulse and 0x28140002,
  // else the pulse's status or 0xee14000d.
  virtual NLS_STATUS fSelectAndPrepRFPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sRF_PULSE** ppPulse);
  // Hands the protocol's settings to the gradient-echo kernel (gradient performance, readout
  // and water-excitation settings, readout asymmetries per contrast, line and partition range):
  // 0x28140002, 0xee14000d or the kernel's status. bSwapAsymmetry exchanges contrast 0's pair.
  virtual NLS_STATUS fSetKernelParameter(MrProt* pMrProt, SeqLim* pSeqLim, bool bSwapAsymmetry);
  // ConfigureReordering into the measured reordering; true whatever it returns.
  bool PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // Whether the protocol is measured in radial order; with bRecalculate the order is chosen
  // again into a scratch reordering, leaving the measured one alone.
  bool isRadialReordering(const MrProt* pMrProt, const SeqLim* pSeqLim, bool bRecalculate);
  // The protocol's selected coil elements include a breast coil.
  bool isBreastApplication(const MrProt* pMrProt, const SeqLim* pSeqLim) const;
  // Fat saturation, quick fat saturation or SPIR.
  bool isAnyFatSat(const MrProt* pMrProt, const SeqLim* pSeqLim) const;
  bool shouldBeCentricReordering(double dAngle) const { return dAngle > m_dCSatFlipAngleThresholdDeg; }
  bool shouldBeLinearReordering(double dAngle) const { return !shouldBeCentricReordering(dAngle); }
  double getCSatFlipAngle4LinearReorderingDeg() const { return m_dCSatFlipAngle4LinearReorderingDeg; }
  double getCSatFlipAngleThresholdDeg() const { return m_dCSatFlipAngleThresholdDeg; }
  long getPartitionsToMeasure() const { return m_lPartitionsToMeasure; }
  m_ReorderType getReorderMode() const { return m_ReorderMode; }
  ReorderInfoRadial& getReorder() { return m_RadialReorder; }

#ifndef SEQ_REALTIME
  // Reads the site's inline image filter switch: off when the string value "V1" of
  // "SOFTWARE\Valdrin\Orrelin4\Config\Site\Sequence\InlineImageFilter" reads "disabled",
  // else on (also when the key or value is missing, of another type or empty).
  void readInlineImageFilterSwitch();
#endif
  bool isInlineImageFilter() const { return m_bInlineImageFilter; }

#ifndef SEQ_REALTIME
  // Converts a protocol stored by an older version: quick fat saturation for fat saturation and
  // 40 lines per shot (before 21510002), automatic alignment mode 2 for the localizer (before
  // 21710000), and reduce motion sensitivity where the older version ordered radially (before
  // 21710005). 0x28140001, or 0xee14000d when the coil update fails.
  NLSStatus convProt(const MrProt& rOldProt, MrProt& rNewProt) override;
#endif

  // Minimum echo times, TE fills and TR (without the TE fills) of the protocol, from a preparation
  // in binary-search context without the kernel's negative TE fill check; the WIP long 12 records
  // whether contrast 0 reads a symmetric echo. 0x28140002, or 0xee14000d when it does not prepare.
  // seq prepares the protocol; null (and always in the real-time build) prepares this object.
  virtual NLS_STATUS getTEAndTRMin(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSeq,
                                   long* alTEMin, long* alTEFill, long* plTRMin);
#ifndef SEQ_REALTIME
  // The echo times the cards offer as the smallest: contrast 0's minimum TE, each entry raised to
  // the protocol's TE where that is larger. False when the protocol does not prepare.
  virtual bool calcTEMinForCards(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSeq, long* alTE);
#endif

  long getlScanTimeAllSats();
  long getEffectivePhysioDelay(MrProt* pMrProt, SeqExpo* pSeqExpo);

  // Values the preparation writes; settable for the maths above.
  void setlRawLinesPerSat(long l) { m_lRawLinesPerSat = l; }
  void setKSpaceCenterPartition(long lCenter, long lPartitions) {
    m_lKSpaceCenterPartition = lCenter;
    m_lPartitionsToMeasure = lPartitions;
  }
  SeqLoopRepaired& getRunLoop() { return m_RunLoop; }
  SBBKESPKernelRepaired& getKernel() { return m_KESPKernel; }

  long getDummyKernels() const { return m_lDummyKernels; }
  long getRawLinesPerSat() const { return m_lRawLinesPerSat; }
  double getCSatFlipAngleDeg() const { return m_dCSatFlipAngleDeg; }
  double getRFSpoilPhase() const { return m_dRFSpoilPhase; }
  double getRFSpoilPhaseInc() const { return m_dRFSpoilPhaseInc; }

protected:
  // The second half of prepare: saturation blocks, TR fill, times, energy, export record and the
  // echo-time checks.
  NLSStatus prepareTimingAndExport(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long& lNegativeFillTime);
  // Advances the RF-spoil phase by one step (increment grows by its delta; both wrap at 360000).
  void advanceRFSpoilPhase();

  sSLICE_POS m_asSlicePos[128];
  // The last preparation succeeded: check and run play only a prepared protocol.
  bool m_bPrepared = false;
  double m_dCSatFlipAngleThresholdDeg = 180.0;
  double m_dEpsilon = 1e-6;
  long m_lDefaultLinesPerShot = 200;
  long m_eSequenceType = 3;
  long m_eSignal1 = 1, m_eSignal2 = 1, m_eMethod1 = 1, m_eMethod2 = 1;
  long m_lInPhaseDuration_us = -1;
  long m_lOpposedPhaseDuration_us = -1;
  // The nucleus and field the cached periods belong to.
  MeasNucleus m_PhaseNucleus;
  double m_dPhaseB0 = 0.0;
  long m_lKSpaceCenterLine = 0;
  long m_lLines = 0;
  long m_lLinesToMeasure = 0;
  long m_lKSpaceCenterPartition = 0;
  long m_lPartitions = 0;
  long m_lPartitionsToMeasure = 0;
  long m_lPhasesToMeasure = 1;
  long m_lRawLinesPerSat = 1;
  long m_bRadialOrder = 0;
  long m_lDummyKernels = 0;
  // Wait before the saturation blocks: the kernel's last ramps run past its end (its over time),
  // and no saturation pulse plays under them.
  long m_lSatLeadTime_us = 0;
  long m_alDummyKernelsPerOrder[3] = {0, 2, 4};
  sRF_PULSE* m_pRFPulse = nullptr;
  sRF_PULSE_EXT m_RFPulseExt{"SRFExcit"};
  sRF_PULSE_RECT m_RFPulseRect{"SRFExcit"};
  sRF_PULSE_SINC m_RFPulseSinc{"SRFExcit"};
  SBBList m_SBBList;
  SeqBuildBlockRSat m_aRSat[2];
  SeqBuildBlockCSat m_CSat{&m_SBBList};
  double m_dCSatFlipAngleDeg = 0.0;
  double m_dCSatFlipAngle4LinearReorderingDeg = 198.0;
  SeqBuildBlockSpoilGrad m_SpoilGrad{&m_SBBList};
  SeqLoopRepaired m_RunLoop;
  long m_lNumberOfFlipAngles = 2;
  double m_adFlipAngle[2] = {12.0, 0.0};
  SBBKESPKernelRepaired m_KESPKernel{nullptr};
  KernelCalculationLimits m_KernelCalcLimits;
  bool m_bPerformNegativeTEFillCheck = true;
  ReorderInfoRadial m_RadialReorder{0x20000, -1};
  ReorderInfoRadial m_ReorderScratch{-1, -1};
  m_ReorderType m_ReorderModeScratch = ReorderLinear;
  bool m_bInlineImageFilter = true;
  m_ReorderType m_ReorderMode = static_cast<m_ReorderType>(4);
#ifndef SEQ_REALTIME
  Forbidden m_ForbiddenTR;

public:
  Forbidden& getForbiddenTR() { return m_ForbiddenTR; }

protected:
#endif
  // The protocol cards: the handlers InitUI displaced and the card object (host build).
  UIHandlers m_UIHandlers;
  std::unique_ptr<Quendo_UI> m_pUI;
  // The limits the card handlers were registered on (a second Init on them registers the
  // parallel-imaging handlers no second time).
  const SeqLim* m_pCardsRegisteredOn = nullptr;
  double m_dRFSpoilPhase = 0.0;
  double m_dRFSpoilPhaseInc = 0.0;
  double m_adRFSpoilCheck[8] = {0.0, 0.0, 999999.0, 999999.0, 999999.0, 999999.0, 999999.0, 999999.0};
  double m_dRFSpoilPhaseIncDelta = 50.0;
  m_ReadoutAsymChoice m_eReadoutAsymChoice = ReadoutAsymDefault;
};
