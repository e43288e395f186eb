#pragma once
// quendo: the contrast-enhanced 3D angiography sequence with bolus timing, as one sequence object
// made by the factory fSEQCreateInstance. The class serves three sequence types (0 angiography
// with bolus timing, 1 breath-hold volume, 2 view sharing); this plug-in always runs type 0.
//
// Use (host and real-time): initialize once, then prepare and check for every protocol and run
// for the measurement; the loop reaches runKernel through the SeqRunKernel interface.
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBKESPKernel.h"
#include "RuDaviduz/MrImaging/seq/a_quendo/SeqLoopAdvMRA.h"
#include "RuDaviduz/MrImaging/seq/a_quendo/UIContainer.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/Tamrix.h"
#include "reorder/ReorderInfoAdvMRA.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "sbb/SBBList.h"
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#include "seqif/EntryPoints.h"
#include "seqif/SeqRunKernel.h"

class cMekano : public SeqIF_UIHandlersPAT, public SeqRunKernel {
public:
  cMekano();
  ~cMekano() override;

  NLSStatus initialize(SeqLim* pSeqLim) override;
  NLSStatus prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  NLSStatus check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode* pCheckMode) override;
  NLSStatus run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
#ifndef SEQ_REALTIME
  NLSStatus convProt(const MrProt& rOldProt, MrProt& rNewProt) override;
#endif
  bool PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) override;

  virtual void readMekanoParamsFromRegistry();
  virtual void setMekanoParams(MrProt* pMrProt);
  virtual bool isTTCDialogEnabled(SeqLim* pSeqLim, MrProt* pMrProt);
  virtual bool isLowDoseCemra(MrProt* pMrProt);
  virtual long getMaxKyKzImages();
  virtual double centralRegionApercent(MrProt* pMrProt, double dTTC, double dLower, double dUpper);
  virtual long getscanWindowNeeded_us();
  virtual bool myRFBlockInfo(MrProt* pMrProt, SeqExpo* pSeqExpo, double dDuration_s, double dEnergy_Ws);
  virtual bool isUltraFastTETRMode(MrProt* pMrProt);
  virtual NLS_STATUS ConfigureReordering(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual NLS_STATUS fCalculateReordering(MrProt* pMrProt, SeqLim* pSeqLim, double d1, double d2,
                                          long* plLinesToMeasure, long* plPATLines, long* plCenterLine,
                                          long* plPartitionsToMeasure, long* plPATPartitions,
                                          long* plCenterPartition);
  virtual NLS_STATUS fVerifyTOM(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual NLS_STATUS fSelectAndPrepRFPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sRF_PULSE** ppRF);
  virtual NLS_STATUS fSetKernelParameter(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual double calculateVEXAMemoryNeeded(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

  NLS_STATUS runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                       long lPartition, long lLine) override;

  // Fat/water in-phase period (us, whole 10 us), computed once for the object's life; 0 when the
  // transmit nucleus has no Larmor constant or the field is below 1e-6 T.
  long getlInPhaseDuration(MrProt* pMrProt);
  long getlScanTimeAllSats();
  long getEffectivePhysioDelay(MrProt* pMrProt, SeqExpo* pSeqExpo);

  SBBKESPKernel* getpKernel() { return &m_KESPKernel; }
  UIContainer* getUIContainer() { return &m_UIContainer; }
  ReorderInfoAdvMRA* getpReorder() { return &m_Reorder; }
#ifndef SEQ_REALTIME
  AdvMRAUI* getpAdvMRAUI() { return &m_AdvMRAUI; }
#endif
  SeqLoopAdvMRA* getpRunLoop() { return &m_RunLoop; }
  long getScanTimeAdditional() const { return m_RunLoop.getScanTimeAdditional(); }
  long getlRawLinesPerSat() const { return m_lRawLinesPerSat; }
  double getdRfEnergyInSATsPerRequest() const { return m_dRfEnergyInSATsPerRequest; }
  double getdDurationInSATsPerRequest() const { return m_dDurationInSATsPerRequest; }
  long getSequenceType() const { return m_SequenceType; }
  // Read-only views for tests and the drivers' reports.
  bool getMekanoSwitch(int i) const { return i >= 0 && i < 3 && m_abMekanoSwitch[i]; }
  bool getUseWeightAlgorithm1() const { return m_bUseWeightAlgorithm1; }
  double getReorderWeightParameter(int i) const { return i >= 0 && i < 4 ? m_adReorderWeightParameter[i] : 0.0; }
  bool getTTCDialogEnabled() const { return m_bTTCDialogEnabled; }
  long getlLinesToMeasure() const { return m_lLinesToMeasure; }
  long getlPartitionsToMeasure() const { return m_lPartitionsToMeasure; }
  long getlRFBlockInfoCount() const { return m_lRFBlockInfoCount; }
  double getdRFBlockDurationSum() const { return m_dRFBlockDurationSum; }
  double getdRFBlockEnergySum() const { return m_dRFBlockEnergySum; }

protected:
  long m_SequenceType = 3;
  long m_eSignal1 = 1, m_eSignal2 = 1, m_eMethod1 = 1, m_eMethod2 = 1;
  long m_lInPhaseDuration_us = -1;
  double m_dRFSpoilPhase = 0.0;
  double m_dRFSpoilIncrement = 0.0;
  // Values kept for the framework's RF-spoiling verification (previous slice's phase and
  // increment, position and normal).
  double m_adRFSpoilCheck[8] = {0.0, 0.0, 999999.0, 999999.0, 999999.0, 999999.0, 999999.0, 999999.0};
  double m_dRFSpoilIncrementStep = 50.0;
  double m_adReorderInput[2] = {0.8, -1.0};
  long m_lKSpaceCenterLine = 0;
  long m_lLinesToMeasure = 0;
  long m_lPATLinesToMeasure = 0;
  long m_lKSpaceCenterPartition = 0;
  long m_lPartitionsToMeasure = 0;
  long m_lPATPartitionsToMeasure = 0;
  long m_lPhases = 1;
  sSLICE_POS m_asSLC[128];
  sRF_PULSE* m_pRFExcit = nullptr;
  sRF_PULSE_EXT m_sSRFExcitExt{"SRFExcit"};
  sRF_PULSE_RECT m_sSRFExcitRect{"SRFExcit"};
  sRF_PULSE_SINC m_sSRFExcitSinc{"SRFExcit"};
  SBBList m_SBBList;
  SeqBuildBlockRSat m_RSat[2];
  SeqBuildBlockCSat m_CSat{&m_SBBList};
  SeqBuildBlockSpoilGrad m_SpoilGrad{&m_SBBList};
  SeqLoopAdvMRA m_RunLoop;
  SBBKESPKernel m_KESPKernel{nullptr};
  ReorderInfoAdvMRA m_Reorder{0x20000, -1};
  KernelCalculationLimits m_CalcLimits;
  UIContainer m_UIContainer;
#ifndef SEQ_REALTIME
  AdvMRAUI m_AdvMRAUI;
#endif
  bool m_bTTCDialogEnabled = false;
  bool m_abMekanoSwitch[3] = {false, false, false};
  bool m_bUseWeightAlgorithm1 = false;
  long m_lMaxKyKzImages = 0;
  double m_adReorderWeightParameter[4] = {-11.0, -11.0, -11.0, 0.0};
  bool m_bNegativeTEFillCheck = true;
  long m_lFillTimeBeforeRun_us = 0;
  long m_lRepetitionCounter = -1;
  bool m_bSteadyStateTrigger = false;
  double m_dSteadyStateTriggerOnTime_ms = 0.0;
  long m_lscanWindowNeeded_us = 0;
  long m_lRFBlockInfoCount = 0;
  double m_dRFBlockDurationSum = 0.0;
  double m_dRFBlockEnergySum = 0.0;
  long m_lRawLinesPerSat = 0;
  double m_dDurationInSATsPerRequest = 0.0;
  double m_dRfEnergyInSATsPerRequest = 0.0;
  // The TR fill the kernel's own timing keeps (acoustic resonances), added to the loop's fill.
  long m_lKernelOwnTRFill = 0;
  // Wait before the saturation blocks, and the end of a shot's last kernel before the loop's
  // inversion: the kernel's last ramps run past its end (its over time), and no other block's
  // pulse plays under them.
  long m_lSatLeadTime_us = 0;
  long m_lShotTail_us = 0;
};
