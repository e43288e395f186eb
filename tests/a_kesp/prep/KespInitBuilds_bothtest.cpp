// What differs between the host and the real-time initialisation: the result and the card,
// parametric-mapping and evaluation-protocol declarations that only the host makes.
#include "support/EntryPointSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool declares(const SeqLim& lim, const std::string& name) {
  for (const auto& d : lim.mrfw_declarations())
    if (d.name == name) return true;
  return false;
}

TEST(KespInitBuilds, ResultAndHostOnlyDeclarations) {
  EntryPointSession s;
  EXPECT_EQ(s.lim.mrfw_sequenceOwner(), "MRSEQ");
  EXPECT_TRUE(declares(s.lim, "setBreathHoldRepeatedSegments"));
#ifdef SEQ_REALTIME
  EXPECT_EQ(s.initStatus, 0x28140002u);
  EXPECT_FALSE(declares(s.lim, "setParametricMapping"));
  EXPECT_FALSE(declares(s.lim, "setDefaultEVAProt"));
#else
  EXPECT_EQ(s.initStatus, 0u);
  EXPECT_TRUE(declares(s.lim, "setParametricMapping"));
  EXPECT_TRUE(declares(s.lim, "setDefaultEVAProt"));
#endif
}

} // namespace
