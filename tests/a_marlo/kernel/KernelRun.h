#pragma once
// The turbo-spin-echo kernel with its real run and event steps, on a prepared train.
#include "TestMARLOKernel.h"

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

// A prepared kernel on a reordered train of N echoes, with the slice position of slice 0.
struct Train {
  KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  RunKernel k;
  sSLICE_POS slc;
  bool prepare(long lEchoes, long lSkippedLeading = 0) {
    s.prot.fastImaging().turboFactor(lEchoes);
    s.install(k);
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

} // namespace kerneltest
