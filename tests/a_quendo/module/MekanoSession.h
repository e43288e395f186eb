#pragma once
// One quendo object made by its factory and initialised, with the default protocol built from the
// limits as the drivers do; small protocols for the tests (3D, minimum-TE/TR off, no partial
// Fourier) and preparation in a chosen call context.
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

struct MekanoSession {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<SeqIF> seq;
  cMekano* m;
  NLS_STATUS initStatus = 0;

  // The factory's object, or one the test derived from it.
  explicit MekanoSession(std::unique_ptr<SeqIF> pSeq = std::unique_ptr<SeqIF>(fSEQCreateInstance()))
      : seq(std::move(pSeq)), m(dynamic_cast<cMekano*>(seq.get())) {
    initStatus = seq->initialize(&lim).getCode();
    prot = mrfw::tools::buildDefaultProtocol(lim);
  }

  // 3D, 64 lines x 16 partitions, TOM off, TE 2 ms, TR 5 ms.
  void small3d(long lines = 64, long partitions = 16) {
    prot.kSpace().baseResolution(128);
    prot.kSpace().phaseEncodingLines(lines);
    prot.kSpace().partitions(partitions);
    prot.kSpace().imagesPerSlab(partitions);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    prot.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
    prot.TOM(1);
    prot.te()[0] = 2000;
    prot.tr()[0] = 5000;
  }

  NLS_STATUS prep(uint32_t ulContext = 0) {
    lim.mrfw_setContext(ulContext);
    const NLS_STATUS s = seq->prepare(&prot, &lim, &expo).getCode();
    lim.mrfw_setContext(0);
    return s;
  }
};
