// Partitions of a 3D slab: images per slab x (1 + slice oversampling) x slice resolution, whole
// and even, so that the partitions lie one image thickness apart over the encoded extent.
#include "protocol/MrProt.h"
#include "protocol/mrfw/SlabPartitions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(SlabPartitions, ImagesTimesOversamplingAndResolutionWholeAndEven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    long images;
    double os, resolution;
    long partitions; // 0: none
  };
  const Row rows[] = {
      {16, 0.0, 1.0, 16},   {16, 0.5, 1.0, 24},  {16, 0.25, 1.0, 20}, {32, 0.25, 1.0, 40},
      {10, 0.25, 1.0, 14},  // 12.5 rounds to 13, odd: 14
      {16, 0.1, 1.0, 18},   // 17.6 -> 18
      {16, 0.05, 1.0, 18},  // 16.8 -> 17, odd: 18
      {63, 0.0, 1.0, 64},   // odd images per slab
      {16, 0.5, 0.75, 18},  // a share of them
      {16, 0.0, 0.5, 8},    {1, 0.0, 0.1, 0}, // no whole partition
      {0, 0.5, 1.0, 0},     {-16, 0.5, 1.0, 0}, {16, -0.1, 1.0, 0}, {16, nan, 1.0, 0}, {16, inf, 1.0, 0},
      {16, 0.5, 0.0, 0},    {16, 0.5, -1.0, 0}, {16, 0.5, nan, 0},  {16, 0.5, inf, 0},
      {std::numeric_limits<long>::max(), 1.0, 1.0, 0}, // beyond the protocol's field
  };
  for (const Row& r : rows) {
    EXPECT_EQ(mrfw::partitionsForSlab(r.images, r.os, r.resolution), r.partitions)
        << r.images << " " << r.os << " " << r.resolution;
  }
}

TEST(SlabPartitions, FitSetsA3DProtocolOnly) {
  MrProt prot;
  prot.kSpace().imagesPerSlab(16);
  prot.kSpace().sliceOversampling(0.5);
  prot.kSpace().sliceResolution(1.0);
  prot.kSpace().partitions(16);
  prot.kSpace().dimension(SEQ::DIM_2);
  EXPECT_FALSE(mrfw::fitPartitionsToSlab(prot));
  EXPECT_EQ(prot.kSpace().partitions(), 16);
  prot.kSpace().dimension(SEQ::DIM_3);
  EXPECT_TRUE(mrfw::fitPartitionsToSlab(prot));
  EXPECT_EQ(prot.kSpace().partitions(), 24);
  prot.kSpace().imagesPerSlab(0); // gives none: the partitions stay
  EXPECT_FALSE(mrfw::fitPartitionsToSlab(prot));
  EXPECT_EQ(prot.kSpace().partitions(), 24);
}

} // namespace
