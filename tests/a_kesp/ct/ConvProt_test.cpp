// Conversion of protocols stored by older versions: flow compensation, readout mode and SWI move
// from their old places; the loop's conversion runs for every version.
#include <gtest/gtest.h>

#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "loops/SeqLoopBH.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"

namespace {

// Feeds fSEQConvProt an old protocol and a new one that starts as its copy, and checks which
// settings were moved, which stored longs were cleared and which status came back. The table
// covers versions on both sides of 21310000, from which on nothing is moved. The second test makes
// the loop's conversion fail through a static switch, which must be cleared again before a later
// conversion can succeed.
constexpr NLS_STATUS kConverted = 0x28140001u;

// One conversion: the values stored in the old protocol, then what the new one must hold.
// wipReadOut and wipSWI are longs 1 and 2 of the WIP block.
struct ConvCase {
  const char* what;
  long version;
  long flowComp0;
  long wipReadOut, wipSWI;
  // expected in the new protocol
  long newFlowComp0;
  long newReadOutMode;
  bool newSWI;
  bool wipReadOutCleared, wipSWICleared;
};

TEST(KespConvProt, VersionFlowCompensationAndWorkInProgressValues) {
  mrfw::trace::setEcho(false);
  // The host's copy starts as: flow compensation 2/4, readout mode 1, SWI on (to see "off").
  const ConvCase table[] = {
      {"current version: untouched", 21310000, 2, 1, 4, 2, 1, true, false, false},
      {"later version: untouched", 21710010, 2, 2, 2, 2, 1, true, false, false},
      {"old flow compensation code", 21300000, 2, 0, 0, 16, 1, true, false, false},
      {"other flow compensation code kept", 21300000, 4, 0, 0, 4, 1, true, false, false},
      {"WIP readout 1: bipolar", 21300000, 1, 1, 0, 1, 2, true, true, false},
      {"WIP readout 2: monopolar", 21300000, 1, 2, 0, 1, 1, true, true, false},
      {"WIP readout 3: mode kept, long cleared", 21300000, 1, 3, 0, 1, 1, true, true, false},
      {"WIP SWI 2: off", 21300000, 1, 0, 2, 1, 1, false, false, true},
      {"WIP SWI 4: on", 21300000, 1, 0, 4, 1, 1, true, false, true},
      {"WIP SWI 3: switch kept, longs cleared", 21300000, 1, 0, 3, 1, 1, true, false, true},
      {"version just below", 21309999, 2, 1, 2, 16, 2, false, true, true},
  };
  for (const auto& row : table) {
    MrProt oldProt;
    oldProt.setConvFromVersion(row.version);
    oldProt.flowComp()[0] = row.flowComp0;
    oldProt.flowComp()[1] = 4;
    // Distinct values from 100 to 115 reveal a long that was cleared or moved by mistake. Longs 1
    // and 2 get their case values afterwards, so the order matters.
    for (long k = 0; k < 16; ++k) oldProt.wipMemBlock().alFree(k, 100 + k);
    oldProt.wipMemBlock().alFree(1, row.wipReadOut);
    oldProt.wipMemBlock().alFree(2, row.wipSWI);
    oldProt.readOutMode(SEQ::READOUT_MONOPOLAR);
    oldProt.SWI(true);
    MrProt newProt = oldProt;
    const MrProt before = oldProt;

    mrfw::trace::Capture cap;
    EXPECT_EQ(fSEQConvProt(oldProt, newProt), kConverted) << row.what;
    EXPECT_TRUE(cap.texts(mrfw::trace::Sink::MrTrace).empty()) << row.what;
    EXPECT_EQ(newProt.flowComp()[0], row.newFlowComp0) << row.what;
    EXPECT_EQ(newProt.flowComp()[1], 4) << row.what;
    EXPECT_EQ(static_cast<long>(newProt.readOutMode()), row.newReadOutMode) << row.what;
    EXPECT_EQ(newProt.SWI(), row.newSWI) << row.what;
    EXPECT_EQ(newProt.wipMemBlock().alFree(1), row.wipReadOutCleared ? 0 : row.wipReadOut) << row.what;
    EXPECT_EQ(newProt.wipMemBlock().alFree(2), row.wipSWICleared ? 0 : row.wipSWI) << row.what;
    // These longs are cleared together with the SWI long, even for the value 3, which leaves the
    // switch alone. With 0 in the SWI long they stay at 108 to 112.
    for (long k = 8; k <= 12; ++k)
      EXPECT_EQ(newProt.wipMemBlock().alFree(k), row.wipSWICleared ? 0 : 100 + k) << row.what << " long " << k;
    for (long k : {0L, 3L, 4L, 5L, 6L, 7L, 13L, 14L, 15L})
      EXPECT_EQ(newProt.wipMemBlock().alFree(k), 100 + k) << row.what << " long " << k;
    EXPECT_EQ(oldProt.wipMemBlock().alFree(1), before.wipMemBlock().alFree(1)) << "the old protocol is read only";
  }
}

TEST(KespConvProt, LoopConversionFailureKeepsTheMovedSettings) {
  mrfw::trace::setEcho(false);
  for (long version : {21300000L, 21310000L}) {
    MrProt oldProt;
    oldProt.setConvFromVersion(version);
    oldProt.flowComp()[0] = 2;
    oldProt.wipMemBlock().alFree(1, 1);
    MrProt newProt = oldProt;
    // The switch outlives the loop pass, so without the reset after the loop the last conversion
    // would fail too.
    SeqLoopBH::mrfw_failConvProt(true);
    mrfw::trace::Capture cap;
    EXPECT_EQ(fSEQConvProt(oldProt, newProt), 0xee14000du) << version;
    const auto texts = cap.texts(mrfw::trace::Sink::MrTrace);
    ASSERT_EQ(texts.size(), 1u) << version;
    EXPECT_EQ(texts[0], "fSEQConvProt SeqLoopBH::convProt(.,.) failed!_NLS_0xee14000d") << version;
    const bool bOld = version < 21310000;
    // A failure does not roll back: for 21300000 the code 2 has already become 16 when the error
    // is returned, while 21310000 keeps its 2.
    EXPECT_EQ(newProt.flowComp()[0], bOld ? 16 : 2) << "moved before the loop's conversion";
    EXPECT_EQ(static_cast<long>(newProt.readOutMode()), bOld ? 2L : static_cast<long>(oldProt.readOutMode()));
    EXPECT_EQ(newProt.wipMemBlock().alFree(1), bOld ? 0 : 1);
  }
  SeqLoopBH::mrfw_failConvProt(false);
  MrProt oldProt, newProt;
  EXPECT_EQ(fSEQConvProt(oldProt, newProt), kConverted) << "the switch cleared";
}

} // namespace
