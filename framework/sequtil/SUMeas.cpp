/*
 * Answers separate questions about a measurement from the protocol, the system configuration and
 * the export record: spoiling state, receiver gain, sequence names, duration and physiology. The
 * functions don't call each other and keep no state, so the RF-spoiling memory lives in the
 * caller's variables. Input that a function can't use is turned down before anything is written.
 */
#include "sequtil/SUMeas.h"

#include "config/System.h"
#include "export/SeqExpo.h"
#include "protocol/MrProt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr NLS_STATUS kSliceOutsideSeries = 0xE8250040u;
// An absolute tolerance for positions and for components of the normal alike, so rounding noise
// below it doesn't count as a new slice.
constexpr double kGeometryTolerance = 1e-6;

bool differs(double a, double b) { return std::fabs(a - b) > kGeometryTolerance; }

} // namespace

NLS_STATUS fSUVerifyRFSpoil(MrProt* pMrProt, SeqLim*, long lNotFirst, long lSlice, double* pdPhase,
                            double* pdIncrement, double* pdPhasePrevSlice, double* pdIncrementPrevSlice,
                            double* pdPrevPosSag, double* pdPrevPosCor, double* pdPrevPosTra,
                            double* pdPrevNormalSag, double* pdPrevNormalCor, double* pdPrevNormalTra) {
  double* values[] = {pdPhase,      pdIncrement,  pdPhasePrevSlice, pdIncrementPrevSlice, pdPrevPosSag,
                      pdPrevPosCor, pdPrevPosTra, pdPrevNormalSag,  pdPrevNormalCor,      pdPrevNormalTra};
  if (pMrProt == nullptr || std::any_of(std::begin(values), std::end(values), [](double* p) { return p == nullptr; }))
    return kSliceOutsideSeries;
  if (lSlice < 0 || lSlice >= pMrProt->sliceSeries().size()) return kSliceOutsideSeries;
  // The index is checked before this exit, so a slice outside the series is refused on later calls
  // of a pass as well.
  if (lNotFirst != 0) return mrfw::kInternalSuccess;

  const Slice& slice = pMrProt->sliceSeries().chronological(lSlice);
  const VectorPat& pos = slice.position();
  const VectorPat& nor = slice.normal();
  const bool changed = differs(pos.dSag, *pdPrevPosSag) || differs(pos.dCor, *pdPrevPosCor) ||
                       differs(pos.dTra, *pdPrevPosTra) || differs(nor.dSag, *pdPrevNormalSag) ||
                       differs(nor.dCor, *pdPrevNormalCor) || differs(nor.dTra, *pdPrevNormalTra);
  // The values are saved before the reset below; in the other order the previous slice's phase
  // would be stored as 0. A phase of 150 ends as previous 150 and, with the reset configured,
  // current 0.
  if (changed) {
    *pdPrevPosSag = pos.dSag;
    *pdPrevPosCor = pos.dCor;
    *pdPrevPosTra = pos.dTra;
    *pdPrevNormalSag = nor.dSag;
    *pdPrevNormalCor = nor.dCor;
    *pdPrevNormalTra = nor.dTra;
    *pdPhasePrevSlice = *pdPhase;
    *pdIncrementPrevSlice = *pdIncrement;
    if (mrfw::cfg::system().rf.spoilResetPerSlice) {
      *pdPhase = 0.0;
      *pdIncrement = 0.0;
    }
  }
  return mrfw::kInternalSuccess;
}

long fSURxGainCode(MrProt* pMrProt, SeqLim*, long, long) {
  if (pMrProt == nullptr) return 0;
  const MrKSpace& k = pMrProt->kSpace();
  const Slice& slice = pMrProt->sliceSeries().front();
  const double read = k.baseResolution() > 0 ? slice.readoutFOV() / double(k.baseResolution()) : 0.0;
  const double phase = k.phaseEncodingLines() > 0 ? slice.phaseFOV() / double(k.phaseEncodingLines()) : 0.0;
  double depth = slice.thickness();
  // In 3D the thickness is shared among the partitions: 160 mm with 160 partitions and 1 mm pixels
  // gives 1 mm^3.
  if (k.dimension() == SEQ::DIM_3 && k.partitions() > 0) depth /= double(k.partitions());
  const double voxel_mm3 = read * phase * depth;
  return voxel_mm3 < mrfw::cfg::system().rx.highGainVoxel_mm3 ? 1 : 0;
}

bool fSUIsEasySite(long* plTEMax_us) {
  if (plTEMax_us != nullptr) *plTEMax_us = mrfw::cfg::system().site.teMax_us;
  return mrfw::cfg::system().easySite;
}

NLS_STATUS fSUSetSequenceString(const char* pszText, MrProt* pMrProt, SeqExpo* pSeqExpo) {
  if (pszText == nullptr || pMrProt == nullptr || pSeqExpo == nullptr) return mrfw::kSeqError;
  char text[64];
  const int n = std::snprintf(text, sizeof(text), "%s%s%ld", pszText,
                              pMrProt->kSpace().dimension() == SEQ::DIM_3 ? "3d" : "2d", pMrProt->contrasts());
  // snprintf returns the length the whole text needs, so 64 or more means it was cut, and nothing
  // is exported then. "gre" in 2D with 2 contrasts gives "gre2d2".
  if (n < 0 || n >= static_cast<int>(sizeof(text))) return mrfw::kSeqError;
  pSeqExpo->setSequenceString(text);
  pSeqExpo->setSeqShortString(pszText);
  return mrfw::kInternalSuccess;
}

double fSUGetEstimatedMeasTimeUsec(MrProt* pMrProt, SeqExpo* pSeqExpo, long lHalts, double dWindow_ms) {
  if (pMrProt == nullptr || pSeqExpo == nullptr) return 0.0;
  const mrfw::cfg::PmuSignal* sim = mrfw::cfg::system().pmu.find(pMrProt->physiology().signal(1));
  const double rr_ms = sim != nullptr ? sim->period_ms : 0.0;
  // Three halts with a 1000 ms cycle and a 200 ms window add 3 x 800 x 1000 = 2400000 us. A
  // negative halt count adds nothing.
  return pSeqExpo->getTotalMeasureTimeUsec() + double(std::max(0L, lHalts)) * std::max(0.0, rr_ms - dWindow_ms) * 1000.0;
}

bool fSUGetAvgCycleAndStdDev(SeqExpo*, double& rdAverage_ms, double& rdStdDev_ms, long lSignal) {
  const mrfw::cfg::PmuSignal* sim = mrfw::cfg::system().pmu.find(lSignal);
  if (sim == nullptr || !sim->present || sim->period_ms <= 0.0) return false;
  rdAverage_ms = sim->period_ms;
  rdStdDev_ms = 0.0;
  return true;
}
