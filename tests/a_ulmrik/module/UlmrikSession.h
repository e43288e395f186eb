#pragma once
// One ulmrik object made by its factory and initialised, with the default protocol built from the
// limits as the drivers do; a small 3D or 2D protocol that fits its TR, preparation in a chosen
// call context, and the steps run quietly (console and trace kept off the test output).
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "protocol/mrfw/Bandwidth.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

inline NLS_STATUS quietly(const std::function<NLS_STATUS()>& f) {
  mrfw::trace::setEcho(false);
  testing::internal::CaptureStdout();
  const NLS_STATUS s = f();
  testing::internal::GetCapturedStdout();
  return s;
}

struct UlmrikSession {
  SeqLim lim;
  SeqExpo expo;
  std::unique_ptr<SeqIF> seq;
  SEQ_ULMRIK::Ulmrik* u = nullptr;
  MrProt prot;

  UlmrikSession() : seq(fSEQCreateInstance()) {
    u = dynamic_cast<SEQ_ULMRIK::Ulmrik*>(seq.get());
    quietly([&] { return seq->initialize(&lim).getCode(); });
    prot = mrfw::tools::buildDefaultProtocol(lim);
  }

  // 3D single slab of 32 mm: 64 lines x 16 partitions without partial Fourier, 200 Hz/pixel,
  // TE 6 ms, TR 20 ms.
  void small3d(long lines = 64, long partitions = 16) {
    prot.kSpace().phaseEncodingLines(lines);
    prot.kSpace().partitions(partitions);
    prot.kSpace().imagesPerSlab(partitions);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    prot.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
    prot.sliceSeries().aAt(0).thickness(32.0);
    bandwidth(200.0);
    prot.te()[0] = 6000;
    prot.tr()[0] = 20000;
  }
  // 2D: one 3 mm slice of 64 lines.
  void small2d(long lines = 64) {
    small3d(lines, 16);
    prot.kSpace().dimension(SEQ::DIM_2);
    prot.sliceSeries().aAt(0).thickness(3.0);
  }
  // Bandwidth per pixel and the dwell it gives (as the card sets them).
  void bandwidth(double dHz) {
    prot.rxSpec().bandWidthPerPixel()[0] = dHz;
    mrfw::fitDwellToBandwidth(prot, 0);
  }

  NLS_STATUS prep(uint32_t ulContext = 0) {
    lim.mrfw_setContext(ulContext);
    const NLS_STATUS s = quietly([&] { return seq->prepare(&prot, &lim, &expo).getCode(); });
    lim.mrfw_setContext(0);
    return s;
  }
  NLS_STATUS run() {
    return quietly([&] { return seq->run(&prot, &lim, &expo).getCode(); });
  }
  NLS_STATUS check() {
    return quietly([&] { return seq->check(&prot, &lim, &expo, nullptr).getCode(); });
  }
};
