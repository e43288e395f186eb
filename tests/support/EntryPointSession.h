#pragma once
// One sequence module entered by its exported functions (fSEQInit, fSEQPrep), taken through Init
// and the default protocol as the drivers do; the test then changes the protocol and prepares it in
// a chosen call context. The sequence is the one the test links.
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct EntryPointSession {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  NLS_STATUS initStatus = 0;

  EntryPointSession() {
    initStatus = fSEQInit(&lim);
    prot = mrfw::tools::buildDefaultProtocol(lim);
  }

  NLS_STATUS prep(uint32_t ulContext = 0) {
    lim.mrfw_setContext(ulContext);
    const NLS_STATUS s = fSEQPrep(&prot, &lim, &expo);
    lim.mrfw_setContext(0);
    return s;
  }

  // Prepares and returns what the sequence printed to standard output.
  std::string prepOutput(uint32_t ulContext, NLS_STATUS& rStatus) {
    testing::internal::CaptureStdout();
    rStatus = prep(ulContext);
    return testing::internal::GetCapturedStdout();
  }

  // The declarations of one limit, as text.
  std::vector<std::string> declared(const std::string& name) const {
    std::vector<std::string> texts;
    for (const auto& d : lim.mrfw_declarations())
      if (d.name == name) texts.push_back(d.text());
    return texts;
  }
};
