#pragma once
// The turbo-spin-echo kernel with its real run and event steps, on a prepared train.
#include "TestMARLOKernel.h"

#include "rt/mrfw/Recorder.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"

#include <vector>

namespace kerneltest {

// The kernel with its real run and event steps; the header step answers as told.
class RunKernel : public TestMARLOKernel {
public:
  bool m_bMdhResult = true;
  long m_lMdhCalls = 0;
  bool m_bRealMdh = false;
  std::vector<bool> m_abRelevant; // the readout's measurement-time relevance after each labelling
  MdhProxy& mdh() { return m_ADC.Mdh(); }
  bool run(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override { return SeqBuildBlockMARLOKernel::run(p, l, e, s); }
  long kSpaceCentreColumn() const { return m_ADC.Mdh().getKSpaceCentreColumn(); }
  double dwell_us() const { return double(m_ADC.getDwellTime()) * 1e-3; }

protected:
  bool runExciteEvents(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    return SeqBuildBlockMARLOKernel::runExciteEvents(p, l, e, s);
  }
  bool runInnerSEEvents(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    return SeqBuildBlockMARLOKernel::runInnerSEEvents(p, l, e, s);
  }
  bool runLastSEEvents(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    return SeqBuildBlockMARLOKernel::runLastSEEvents(p, l, e, s);
  }
  bool run_ExciteGP(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    return SeqBuildBlockMARLOKernel::run_ExciteGP(p, l, e, s);
  }
  bool run_TablesInnerEchos(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    return SeqBuildBlockMARLOKernel::run_TablesInnerEchos(p, l, e, s);
  }
  bool run_TablesLastEcho(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    return SeqBuildBlockMARLOKernel::run_TablesLastEcho(p, l, e, s);
  }
  bool run_setMdh(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    ++m_lMdhCalls;
    if (m_bRealMdh) {
      const bool bOk = SeqBuildBlockMARLOKernel::run_setMdh(p, l, e, s);
      m_abRelevant.push_back(m_ADC.isRelevantForMeasTime());
      return bOk;
    }
    return m_bMdhResult;
  }
  bool run_setMdhCutOff(MrProt* p, SeqLim* l, SeqExpo* e, sSLICE_POS* s) override {
    return SeqBuildBlockMARLOKernel::run_setMdhCutOff(p, l, e, s);
  }
};

// A prepared kernel on a reordered train of N echoes, with the slice position of slice 0; with a
// VERSE factor above 0, VERSE refocusing pulses of that largest factor.
struct Train {
  KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  RunKernel k;
  sSLICE_POS slc;
  double dVerseFactor = 0.0;
  sRF_PULSE_ARB verse;
  bool prepare(long lEchoes, long lSkippedLeading = 0) {
    s.prot.fastImaging().turboFactor(lEchoes);
    s.install(k);
    if (dVerseFactor > 0.0) {
      setest::makeVERSERefocusingPulse(verse, "RefocVERSE", s.prot, s.expo, dVerseFactor);
      if (k.setRFPulseForRefocusing(&verse, &s.prot, &s.expo, 0) != 1) return false;
    }
    k.setPointerToReorderInfo(&reorder);
    k.setEchoTrainLength(lEchoes);
    k.setSkippedLeadingEchoes(lSkippedLeading);
    long alTE[128] = {};
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    return k.calculateTiming(&s.prot, &s.lim, &s.expo) == 1 &&
           reorder.prepareCalculationMARLO(&s.prot, &s.lim, lEchoes) &&
           reorder.reorderMARLO(&s.prot, &s.lim, k.echoSpacing(), 0, alTE) && k.prep(&s.prot, &s.lim, &s.expo);
  }
  bool run() { return k.run(&s.prot, &s.lim, &s.expo, &slc); }
};

// Zeroth and first moment on an axis at the echo of readout e (run clock time tEcho), gathered
// since the excitation centre c[0] and inverted at every refocusing centre c[1..]. The first moment
// is taken about the echo; with the zeroth moment 0 there it is the phase a constant velocity gives.
struct EchoMoments {
  double m0 = 0.0, m1 = 0.0;
};
inline EchoMoments echoMoments(const mrfw::rt::RunView& run, mrfw::rt::Axis axis, const std::vector<double>& c, long e,
                               double tEcho) {
  EchoMoments m;
  for (long j = 0; j <= e + 1; ++j) {
    const double t1 = c[size_t(j)];
    const double t2 = j == e + 1 ? tEcho : c[size_t(j + 1)];
    if (j > 0) {
      m.m0 = -m.m0;
      m.m1 = -m.m1;
    }
    m.m0 += run.moment(axis, t1, t2);
    m.m1 += run.firstMoment(axis, t1, t2, tEcho);
  }
  return m;
}

} // namespace kerneltest
