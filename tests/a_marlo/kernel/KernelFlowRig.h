#pragma once
// The prepared slice gradients of the echo train reachable, and the moments they give between two
// instants of one event block (from the events' own shapes at their prepared start times).
#include "TestMARLOKernel.h"

#include "rt/sGRAD_PULSE.h"
#include "rt/sRF_PULSE.h"

#include <vector>

namespace kerneltest {

class FlowKernel : public TestMARLOKernel {
public:
  const sGRAD_PULSE_TRAP& GSRf() const { return m_GSRf; }
  const sGRAD_PULSE_TRAP& GSr1() const { return m_GSr1; }
  const sGRAD_PULSE_TRAP& GSr2() const { return m_GSr2; }
  const sGRAD_PULSE_TRAP& GSs1() const { return m_GSs1; }
  const sGRAD_PULSE_TRAP& GSv2() const { return m_GSv2; }
  const sGRAD_PULSE_TRAP& GSv3() const { return m_GSv3; }
  const sGRAD_PULSE_TRAP& GScp() const { return m_GScp; }
  const sGRAD_PULSE_TRAP& GSf(int i) const {
    const sGRAD_PULSE_TRAP* ap[] = {&m_GSf1, &m_GSf2, &m_GSf3, &m_GSf4, &m_GSf5};
    return *ap[i - 1];
  }
  const SeqBuildBlockM0M1& ssPair() const { return m_SS_M0M1; }
  const SeqBuildBlockM0M1& ssrPair() const { return m_SSr_M0M1; }
  const sRF_PULSE* refocusingPulse() const { return m_pRFRf; }
  double verseM0() const { return m_dGSRfVERSEMomentM0; }
  double verseM1() const { return m_dGSRfVERSEMomentM1; }
  long exciteRTEBTime() const { return m_lExciteRTEBTime; }
  long gsRfFlatTop() const { return m_lGSRfFlatTopTime; }
  long gsRfRampDown() const { return m_lGSRfRampDownTime; }
  bool singleSlab3D() const { return m_bSingleSlab3D; }
  long firstEchoSpacing() const { return m_lFirstEchoSpacing; }
  SeqBuildBlockExcitation* excitation() const { return m_pSBBExcite; }
  const sGRAD_PULSE_TRAP& GSs2() const { return m_GSs2; }
  // Less room between the refocusing pulse and the readout than the timing reserved.
  void setMinTimeRFRfToGRO(long l) { m_lMinTimeRFRfToGRO = l; }
  long minTimeRFRfToGRO() const { return m_lMinTimeRFRfToGRO; }
  const sGRAD_PULSE_RO& GRO() const { return m_GRO; }
  const sGRAD_PULSE_TRAP& GRpp() const { return m_GRpp; }
  const sGRAD_PULSE_TRAP& GRs1() const { return m_GRs1; }
  const sGRAD_PULSE_TRAP& GPsp() const { return m_GPsp; }
  long getTimeDelayRefocusRF() const { return m_lTimeDelayRefocusRF; }
};

// One gradient placed in a block: the event and its start there.
struct Placed {
  const sGRAD_PULSE* pGrad;
  double dStart;
};

struct BlockMoments {
  double m0 = 0.0; // (mT/m) us
  double m1 = 0.0; // (mT/m) us^2 about t2
};

// Zeroth moment and first moment about t2 of the summed gradients over [t1, t2] of the block.
inline BlockMoments momentsBetween(const std::vector<Placed>& events, double t1, double t2) {
  BlockMoments m;
  for (const Placed& p : events) {
    m.m0 += p.pGrad->getMomentum(t1 - p.dStart, t2 - p.dStart);
    m.m1 += p.pGrad->getFirstMomentum(t1 - p.dStart, t2 - p.dStart, t2 - p.dStart);
  }
  return m;
}

// The slice gradients of an inner echo block from its start (the refocusing plateau) to the echo:
// the refocusing gradient (its ramp carried in from the block before), the spoiler and the
// refocusing-side flow compensation as the kernel prepared and placed them (pair or, with VERSE,
// the two lobes; the fast form's lobe).
inline std::vector<Placed> echoBlockSliceGradients(const FlowKernel& k, bool bVerse, bool bFast) {
  const double ES = double(k.echoSpacing());
  std::vector<Placed> v;
  v.push_back({&k.GSr2(), double(k.GSr2().getStartTime()) - ES});
  if (bVerse) {
    v.push_back({&k.GSv2(), double(k.GSv2().getStartTime())});
    v.push_back({&k.GSv3(), double(k.GSv3().getStartTime())});
  } else {
    v.push_back({&k.GSRf(), double(k.GSRf().getStartTime())});
  }
  v.push_back({&k.GSs1(), double(k.GSs1().getStartTime())});
  if (bFast) {
    v.push_back({&k.GSf(2), double(k.GSf(2).getStartTime())});
  } else if (bVerse) {
    v.push_back({&k.GSf(2), double(k.GSf(2).getStartTime())});
    v.push_back({&k.GSf(1), double(k.GSf(1).getStartTime())});
  } else {
    const double s = double(k.ssPair().getStartTime());
    v.push_back({&k.ssPair().getGrad1(), s});
    v.push_back({&k.ssPair().getGrad2(), s + double(k.ssPair().getGrad1().getDuration())});
  }
  return v;
}

// A 2D train of 8 echoes with slice flow compensation, timed and reordered; VERSE refocusing
// pulses of the given largest factor (0: the set-up's sinc pulses).
struct SliceFlowRig {
  KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  FlowKernel k;
  sRF_PULSE_ARB verse;

  bool time(int bFast, double dVerseFactor) {
    k.setFlowCompSS(1);
    k.setFlowCompSSFast(bFast);
    s.prot.fastImaging().turboFactor(8);
    s.install(k);
    if (dVerseFactor > 0.0) {
      setest::makeVERSERefocusingPulse(verse, "RefocVERSE", s.prot, s.expo, dVerseFactor);
      if (k.setRFPulseForRefocusing(&verse, &s.prot, &s.expo, 0) != 1) return false;
    }
    k.setPointerToReorderInfo(&reorder);
    k.setEchoTrainLength(8);
    long alTE[128] = {};
    return k.calculateTiming(&s.prot, &s.lim, &s.expo) == 1 && reorder.prepareCalculationMARLO(&s.prot, &s.lim, 8) &&
           reorder.reorderMARLO(&s.prot, &s.lim, k.echoSpacing(), 0, alTE);
  }
};

// Centre of the refocusing pulse in its echo block.
inline double refocusingCentre(const FlowKernel& k) {
  const sRF_PULSE* pRF = k.refocusingPulse();
  return double(pRF->getStartTime()) + double(pRF->getDuration()) * pRF->getAsymmetry();
}

// The refocusing gradient of the next echo block seen from that block's start (its plateau from
// 0, the ramp carried in before 0) and the flow compensation before it: the reversed pair (with
// VERSE the two lobes) ending where the ramp starts, as the run places them without TE fills.
inline std::vector<Placed> nextRefocusingSliceGradients(const FlowKernel& k, bool bVerse) {
  const double ES = double(k.echoSpacing());
  const double dRamp = double(k.GSr2().getStartTime()) - ES;
  std::vector<Placed> v;
  v.push_back({&k.GSr2(), dRamp});
  v.push_back({&k.GSs2(), double(k.GSs2().getStartTime()) - ES});
  if (bVerse) {
    v.push_back({&k.GSv2(), double(k.GSv2().getStartTime())});
    const double d2 = double(k.GSf(2).getTotalTime());
    v.push_back({&k.GSf(2), dRamp - d2});
    v.push_back({&k.GSf(1), dRamp - d2 - double(k.GSf(1).getTotalTime())});
  } else {
    v.push_back({&k.GSRf(), double(k.GSRf().getStartTime())});
    const double s = dRamp - double(k.ssrPair().getTotalTime());
    v.push_back({&k.ssrPair().getGrad3(), s});
    v.push_back({&k.ssrPair().getGrad4(), s + double(k.ssrPair().getGrad3().getDuration())});
  }
  return v;
}

// The excitation block from its start, with the first echo block after it (no TE fill): the
// excitation's slice gradient, the rephasing lobe and the flow-compensating pair after it, the
// ramp into the first refocusing gradient and that gradient's plateau.
inline std::vector<Placed> excitationSideSliceGradients(const FlowKernel& k, bool bVerse, double* pdExcCentre,
                                                        double* pdRefocCentre) {
  SeqBuildBlockExcitation* pExc = k.excitation();
  const double S = double(pExc->getlStartTimeInEventBlock());
  const double L = double(pExc->getDurationPerRequest() + pExc->getRequiredLeadTime());
  const double B = L + double(k.exciteRTEBTime()); // start of the first echo block
  *pdExcCentre = S + double(pExc->getlRFCenterTime());
  *pdRefocCentre = B + refocusingCentre(k);
  std::vector<Placed> v;
  v.push_back({&pExc->getSliceSelectionGradient(), S});
  for (int i : {5, 3, 4}) v.push_back({&k.GSf(i), double(k.GSf(i).getStartTime())});
  v.push_back({&k.GSr1(), double(k.GSr1().getStartTime())});
  if (bVerse)
    v.push_back({&k.GSv2(), B + double(k.GSv2().getStartTime())});
  else
    v.push_back({&k.GSRf(), B + double(k.GSRf().getStartTime())});
  return v;
}

} // namespace kerneltest
