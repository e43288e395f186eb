#pragma once
// drumel after Init with the default protocol on the card: the links of the limits edit the
// fixture's protocol, and a sequence wrapper lets the links prepare it.
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <memory>

struct DrumelCard : ::testing::Test {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<Sequence> seq;
  NLS_STATUS initStatus = 0;

  // Runs Init (after the test seeded the registry or created links).
  void init() {
    seq = std::make_unique<Sequence>(mrfw::SeqEntryPoints{fSEQInit, fSEQPrep, fSEQCheck, fSEQRun, nullptr, nullptr},
                                     lim, expo);
    initStatus = seq->initialize();
    prot = mrfw::tools::buildDefaultProtocol(lim);
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  template <class L> L* link(const char* tag) { return _search<L>(&lim, tag); }
  long wip(long i) const { return prot.wipMemBlock().alFree(i); }
  void wip(long i, long v) { prot.wipMemBlock().alFree(i, v); }
  // Retrospective gating on ECG in slot 1 (or in slot 2 only).
  void retro(bool bSlot1 = true) {
    if (bSlot1)
      prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_RETROGATING);
    else
      prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_NONE, SEQ::SIGNAL_EKG, SEQ::METHOD_RETROGATING);
  }
};
