#pragma once
// Sequence utilities for the measurement: RF-spoiling check, receiver gain code, sequence string
// estimated measurement time and the site's echo-time limit.
#include "common/NLSStatus.h"

class MrProt;
class SeqLim;
class SeqExpo;

// RF spoiling across slices. Slice outside the protocol's series: 0xE8250040. With lNotFirst 0
// (first slice of a pass) and a geometry different from the stored previous position/normal: the
// position and normal of the slice are stored in the six values and phase/increment in the
// previous values; phase and increment are reset to 0 only with the configuration's
// rf.spoilResetPerSlice. 0x28140001 (also for lNotFirst non-zero); a null pointer counts as a slice
// outside the series.
NLS_STATUS fSUVerifyRFSpoil(MrProt* pMrProt, SeqLim* pSeqLim, long lNotFirst, long lSlice, double* pdPhase,
                            double* pdIncrement, double* pdPhasePrevSlice, double* pdIncrementPrevSlice,
                            double* pdPrevPosSag, double* pdPrevPosCor, double* pdPrevPosTra,
                            double* pdPrevNormalSag, double* pdPrevNormalCor, double* pdPrevNormalTra);
// 1 (high gain) when the voxel volume is below rx.highGainVoxel_mm3, else 0.
long fSURxGainCode(MrProt* pMrProt, SeqLim* pSeqLim, long lVoxelFactor, long lMode);
// Sequence string = text + "2d"/"3d" + contrasts; short string = text.
NLS_STATUS fSUSetSequenceString(const char* pszText, MrProt* pMrProt, SeqExpo* pSeqExpo);
// Total measurement time of the export record + halts x max(0, RR - window) (us).
double fSUGetEstimatedMeasTimeUsec(MrProt* pMrProt, SeqExpo* pSeqExpo, long lHalts, double dWindow_ms);
// Whether the system is an easy site (the configuration's easySite); the site's longest echo time
// (site.teMax_us) is written to *plTEMax_us (when not null) in either case.
bool fSUIsEasySite(long* plTEMax_us);
// Average cycle and its spread (ms) of a physiological signal, from the physiology simulation of
// the system configuration (a fixed period: spread 0); false (outputs untouched) for a signal the
// configuration lacks or marks absent.
bool fSUGetAvgCycleAndStdDev(SeqExpo* pSeqExpo, double& rdAverage_ms, double& rdStdDev_ms, long lSignal);
