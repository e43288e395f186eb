// drumel's check plays the requests of four loop lines (2D: the first two and the last two of a
// slice's line loop, 3D: the first four at the first partition), each as the run plays it: the
// same readouts with the same line, partition and pass labels. Other dimensions are refused
// without playing anything.
#include "support/EntryPointSession.h"

#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"
#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Label = std::tuple<int, int, int>; // line, partition, pass

// The labels of every readout the call plays, in play order.
template <class Call> std::vector<Label> playedLabels(Call call, NLS_STATUS& rStatus) {
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  rStatus = call();
  std::vector<Label> labels;
  for (const auto& adc : rec->lastRun().readouts())
    labels.emplace_back(adc.word16(32), adc.word16(38), adc.word16(46));
  return labels;
}

struct CheckCase {
  const char* name;
  long dimension; // 2 = 2D, 4 = 3D
  long lines, segments, encodings;
  std::vector<long> loopLines; // the loop lines the check plays, in order
};

TEST(DrumelCheck, PlaysTheRequestsOfFourLoopLinesAsTheRunDoes) {
  const CheckCase cases[] = {
      {"2D one segment", 2, 64, 1, 1, {0, 1, 62, 63}},
      {"2D two segments", 2, 64, 2, 1, {0, 1, 30, 31}},
      {"2D four segments, three passes", 2, 64, 4, 2, {0, 1, 14, 15}},
      {"2D 128 lines, two segments", 2, 128, 2, 1, {0, 1, 62, 63}},
      {"3D", 4, 64, 1, 1, {0, 1, 2, 3}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    EntryPointSession s;
    s.prot.kSpace().baseResolution(128);
    s.prot.kSpace().phaseEncodingLines(c.lines);
    s.prot.fastImaging().segments(c.segments);
    s.prot.angio().encodings(c.encodings);
    for (long i = 0; i < c.encodings; ++i) {
      s.prot.angio().flowVelocity()[i] = 50.0 + 20.0 * static_cast<double>(i);
      s.prot.angio().flowDirection()[i] = static_cast<SEQ::FlowDir>(i % 2 == 0 ? 4 : 2);
    }
    if (c.dimension == 4) {
      s.prot.kSpace().dimension(SEQ::DIM_3);
      s.prot.kSpace().partitions(8);
      s.prot.te()[0] = 20000;
    }
    ASSERT_EQ(s.prep(), 0x28140001u);

    NLS_STATUS status = 0;
    const std::vector<Label> checked = playedLabels([&] { return fSEQCheck(&s.prot, &s.lim, &s.expo, nullptr); }, status);
    EXPECT_EQ(status, 0x28140002u);
    const std::vector<Label> run = playedLabels([&] { return fSEQRun(&s.prot, &s.lim, &s.expo); }, status);
    ASSERT_EQ(status, 0x28140002u);

    // The run's readouts after its preparing requests, one request of segments x passes each; in
    // 3D the first requests are those of the first partition.
    const size_t perRequest = static_cast<size_t>(c.segments * (c.encodings + 1));
    ASSERT_EQ(checked.size(), c.loopLines.size() * perRequest);
    const size_t preparing = run.size() - static_cast<size_t>(c.lines * (c.dimension == 4 ? 8 : 1) * (c.encodings + 1));
    for (size_t i = 0; i < c.loopLines.size(); ++i) {
      const size_t first = preparing + static_cast<size_t>(c.loopLines[i]) * perRequest;
      ASSERT_LE(first + perRequest, run.size());
      for (size_t k = 0; k < perRequest; ++k)
        EXPECT_EQ(checked[i * perRequest + k], run[first + k]) << "loop line " << c.loopLines[i] << " readout " << k;
    }
  }
}

TEST(DrumelCheck, OtherDimensionsAreRefusedWithoutPlaying) {
  EntryPointSession s;
  ASSERT_EQ(s.prep(), 0x28140001u);
  s.prot.kSpace().dimension(static_cast<SEQ::Dimension>(1));
  NLS_STATUS status = 0;
  const std::vector<Label> checked = playedLabels([&] { return fSEQCheck(&s.prot, &s.lim, &s.expo, nullptr); }, status);
  EXPECT_EQ(status, 0xEE14000Du);
  EXPECT_TRUE(checked.empty());
}

} // namespace
