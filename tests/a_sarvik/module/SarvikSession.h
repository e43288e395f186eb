#pragma once
// One sarvik object made by its factory and initialised, with the default protocol built from the
// limits as the drivers do; a small 3D protocol (64 lines x 16 partitions, TOM 1) and preparation
// in a chosen call context.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <cstdint>
#include <memory>

struct SarvikSession {
  SeqLim lim;
  SeqExpo expo;
  std::unique_ptr<SeqIF> seq;
  Quendo* q = nullptr;
  MrProt prot;

  explicit SarvikSession(Quendo* pObject = nullptr) : seq(pObject != nullptr ? pObject : fSEQCreateInstance()) {
    q = dynamic_cast<Quendo*>(seq.get());
    seq->initialize(&lim);
    prot = mrfw::tools::buildDefaultProtocol(lim);
  }

  // 3D, the given lines x partitions, no partial Fourier or acceleration, TOM 1, TE 2.5 ms, TR 6 ms.
  void small3d(long lines = 64, long partitions = 16) {
    prot.kSpace().baseResolution(128);
    prot.kSpace().phaseEncodingLines(lines);
    prot.kSpace().partitions(partitions);
    prot.kSpace().imagesPerSlab(partitions);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    prot.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
    prot.PAT().AccelFactPE(1);
    prot.TOM(1);
    prot.te()[0] = 2500;
    prot.tr()[0] = 6000;
  }

  NLS_STATUS prep(uint32_t ulContext = 0) {
    lim.mrfw_setContext(ulContext);
    const NLS_STATUS s = seq->prepare(&prot, &lim, &expo).getCode();
    lim.mrfw_setContext(0);
    return s;
  }
};
