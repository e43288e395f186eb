// Rotating-strip reconstruction parameters in the protocol: defaults of a zero-filled section,
// the derived gridding matrix, the stored offsets, the byte setters' range and the independence of
// the distortion-correction bytes from the inversion-recovery scheme.
#include "RuDaviduz/MrImaging/seq/a_marlo/LN_SORVEL_PROT.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The trajectory has to be set because the gridding algorithm reads 1 outside rotating strips,
// which makes the matrix twice the base resolution: 512 instead of 384 for the 256 used when no
// argument is given.
MrProt stripProtocol(long baseResolution = 256) {
  MrProt prot;
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.kSpace().baseResolution(baseResolution);
  return prot;
}

// Deselects every element first, so that selections the protocol starts with cannot affect the
// coil test, then names and selects entries from index 0 on. A repeated id takes an entry of its
// own. The list must not be longer than MrCoilSelect::size(), since the second loop does not check
// the index.
void selectOnly(MrProt& prot, std::initializer_list<const char*> ids) {
  for (long i = 0; i < MrCoilSelect::size(); ++i) prot.coilInfo()[i].selected(false);
  long i = 0;
  for (const char* id : ids) {
    prot.coilInfo()[i].CoilElementID(id);
    prot.coilInfo()[i].selected(true);
    ++i;
  }
}

TEST(SorvelProt, ZeroFilledSectionReadsTheDefaults) {
  const MrProt prot = stripProtocol(256);
  const MrProt* p = &prot;
  // The stored 0 is below the base resolution 256, so the matrix is chosen by the base resolution,
  // which gives 384.
  EXPECT_EQ(SORVEL::rMatrix(p), 384);
  EXPECT_EQ(SORVEL::griddingAlgo(p), 0);
  EXPECT_EQ(SORVEL::griddingWnd(p), 5);
  EXPECT_EQ(SORVEL::GRAPPABlockSizeLin(p), 1);
  EXPECT_EQ(SORVEL::GRAPPABlockSizeCol(p), 3);
  EXPECT_EQ(SORVEL::GRAPPABlockSizeMax(p), 192);
  EXPECT_EQ(SORVEL::GRAPPANChaMax(p), 12);
  EXPECT_EQ(SORVEL::GRAPPARegMethod(p), 0);
  EXPECT_DOUBLE_EQ(SORVEL::GRAPPARegFact(p), 0.01);
  EXPECT_DOUBLE_EQ(SORVEL::GRAPPAOverdeterminedFact(p), 8.0);
  EXPECT_EQ(SORVEL::chaDecompNChaOut_a1(p), 12);
  EXPECT_EQ(SORVEL::distortionCorr(p), 0);
  // The stored zeros read as the offsets themselves: 0 + 8 and 0 + 6 for the two exponents, 0 +
  // 0.9 and 0 + 1.05 for the two scales.
  EXPECT_EQ(SORVEL::distortionCorrResExp_fine(p), 8);
  EXPECT_EQ(SORVEL::distortionCorrResExp_coarse(p), 6);
  EXPECT_DOUBLE_EQ(SORVEL::distortionCorrScaleL(p), 0.9);
  EXPECT_DOUBLE_EQ(SORVEL::distortionCorrScaleH(p), 1.05);
  EXPECT_FALSE(SORVEL::verbose(p));
  EXPECT_FALSE(SORVEL::interSliceCorr(p));
  EXPECT_FALSE(SORVEL::PROJECTION_IMA(p));
}

TEST(SorvelProt, GriddingMatrix) {
  // The rows follow the order of precedence. Algorithm 1 wins over a stored value, so 999 is
  // ignored and 2 x 320 = 640 is read. Otherwise a stored value of at least the base resolution is
  // taken as it is, and a smaller one gives way to a matrix chosen by the base resolution. For
  // 201, one and a half times is 301.5 but 300 is expected, so the result is cut further than to
  // the next whole number.
  struct Row {
    const char* name;
    SEQ::Trajectory trajectory;
    long algo, base, stored, expect;
  } rows[] = {
      {"algorithm 1 doubles the base resolution", SEQ::TRAJECTORY_ROTATING_STRIPS, 1, 320, 999, 640},
      {"a stored value at least the base resolution", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 320, 500, 500},
      {"equal to the base resolution", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 320, 320, 320},
      {"smaller: by the base resolution", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 320, 300, 448},
      {"128", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 128, 0, 256},
      {"192", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 192, 0, 384},
      {"256", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 256, 0, 384},
      {"384", SEQ::TRAJECTORY_ROTATING_STRIPS, 2, 384, 0, 512},
      {"448", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 448, 0, 640},
      {"512", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 512, 0, 704},
      {"any other: one and a half", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 200, 0, 300},
      {"odd base resolution", SEQ::TRAJECTORY_ROTATING_STRIPS, 0, 201, 0, 300},
      {"outside rotating strips the algorithm reads 1", SEQ::TRAJECTORY_CARTESIAN, 0, 256, 500, 512},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = stripProtocol(r.base);
    // Replaces the trajectory the helper has set, which matters for the Cartesian row: its
    // algorithm is stored as 0 but reads 1, so the stored 500 is passed over for 2 x 256 = 512.
    prot.kSpace().trajectory(r.trajectory);
    EXPECT_EQ(SORVEL::griddingAlgo(&prot, r.algo), r.algo);
    EXPECT_EQ(SORVEL::rMatrix(&prot, r.stored), r.stored);
    // The raw field keeps the number that was given, even where the getter derives another. In the
    // first row it holds 999 while the matrix reads 640.
    EXPECT_EQ(prot.sorvel().getLong(20), r.stored);
    EXPECT_EQ(SORVEL::rMatrix(static_cast<const MrProt*>(&prot)), r.expect);
  }
}

TEST(SorvelProt, StoredZeroOrOutOfRangeReadsTheDefault) {
  using Get = std::function<double(const MrProt*)>;
  using Set = std::function<void(MrProt*, double)>;
  // Values travel as double so that whole-number and floating-point parameters share one table;
  // the small whole numbers used here convert to long and back exactly. The lambdas are needed
  // because getter and setter share a name, and std::function cannot choose between overloads from
  // the bare name.
  struct Row {
    const char* name;
    Set set;
    Get get;
    double stored, expect;
  } rows[] = {
      {"window 2", [](MrProt* p, double v) { SORVEL::griddingWnd(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::griddingWnd(p)); }, 2, 5},
      {"window 3", [](MrProt* p, double v) { SORVEL::griddingWnd(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::griddingWnd(p)); }, 3, 3},
      {"columns -1", [](MrProt* p, double v) { SORVEL::GRAPPABlockSizeCol(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::GRAPPABlockSizeCol(p)); }, -1, 3},
      {"columns 5", [](MrProt* p, double v) { SORVEL::GRAPPABlockSizeCol(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::GRAPPABlockSizeCol(p)); }, 5, 5},
      {"largest block 0", [](MrProt* p, double v) { SORVEL::GRAPPABlockSizeMax(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::GRAPPABlockSizeMax(p)); }, 0, 192},
      {"largest block 64", [](MrProt* p, double v) { SORVEL::GRAPPABlockSizeMax(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::GRAPPABlockSizeMax(p)); }, 64, 64},
      {"lines -2 stays", [](MrProt* p, double v) { SORVEL::GRAPPABlockSizeLin(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::GRAPPABlockSizeLin(p)); }, -2, -2},
      {"regularisation method", [](MrProt* p, double v) { SORVEL::GRAPPARegMethod(p, long(v)); },
       [](const MrProt* p) { return double(SORVEL::GRAPPARegMethod(p)); }, 1, 1},
      {"regularisation factor -0.5", [](MrProt* p, double v) { SORVEL::GRAPPARegFact(p, v); },
       [](const MrProt* p) { return SORVEL::GRAPPARegFact(p); }, -0.5, -0.5},
      {"overdetermination 0.5", [](MrProt* p, double v) { SORVEL::GRAPPAOverdeterminedFact(p, v); },
       [](const MrProt* p) { return SORVEL::GRAPPAOverdeterminedFact(p); }, 0.5, 8.0},
      {"overdetermination 1.0", [](MrProt* p, double v) { SORVEL::GRAPPAOverdeterminedFact(p, v); },
       [](const MrProt* p) { return SORVEL::GRAPPAOverdeterminedFact(p); }, 1.0, 1.0},
  };
  // The rows probe both sides of the limits: a window of 2 reads 5 while 3 is kept, and an
  // overdetermination of 0.5 reads 8 while 1.0 is kept. The block size in lines and the
  // regularisation factor have no such lower limit, so -2 and -0.5 come back unchanged.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = stripProtocol();
    r.set(&prot, r.stored);
    EXPECT_DOUBLE_EQ(r.get(&prot), r.expect);
  }
}

TEST(SorvelProt, BlockSizeInLinesFollowsTheAccelerationFactors) {
  // With nothing stored, a phase-encoding factor above 1 gives 2 lines whatever the partition
  // factor is, so 4/3 gives 2. Failing that, a partition factor above 1 gives 3, as in 1/2.
  // Factors of 1 or 0 in both directions give 1.
  struct Row {
    long pe, par, expect;
  } rows[] = {{2, 1, 2}, {4, 3, 2}, {1, 2, 3}, {1, 1, 1}, {0, 0, 1}};
  for (const auto& r : rows) {
    MrProt prot = stripProtocol();
    prot.PAT().AccelFactPE(r.pe);
    prot.PAT().AccelFact3D(r.par);
    EXPECT_EQ(SORVEL::GRAPPABlockSizeLin(&prot), r.expect) << r.pe << "/" << r.par;
    // Stored into the same protocol with the factors still set, so the 5 has to win over the value
    // derived from them.
    SORVEL::GRAPPABlockSizeLin(&prot, 5);
    EXPECT_EQ(SORVEL::GRAPPABlockSizeLin(&prot), 5) << "a stored value wins";
  }
}

// The two channel counts are stored as value - 12; a stored 0 reads 4 only when every selected
// coil element belongs to the 15-channel knee coil.
TEST(SorvelProt, ChannelCountsAndTheKneeCoil) {
  struct Row {
    const char* name;
    // The list's backing array lives as long as the row because Row is an aggregate initialised
    // with braces. With a constructor taking the list, the array would be gone before the loop
    // reads it.
    std::initializer_list<const char*> coils;
    long expectUnset;
  } rows[] = {
      {"body coil", {"Body"}, 12},
      {"knee coil only", {"TxRx_15Ch_Knee", "TxRx_15Ch_Knee"}, 4},
      {"knee and body", {"TxRx_15Ch_Knee", "Body"}, 12},
      {"no element selected", {}, 12},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = stripProtocol();
    selectOnly(prot, r.coils);
    // Nothing is stored yet, so both counts depend on the selected coils alone. One body element
    // beside the knee coil is enough to bring 4 back to 12, and an empty selection does not count
    // as knee only.
    EXPECT_EQ(SORVEL::GRAPPANChaMax(&prot), r.expectUnset);
    EXPECT_EQ(SORVEL::chaDecompNChaOut_a1(&prot), r.expectUnset);

    EXPECT_EQ(SORVEL::GRAPPANChaMax(&prot, 4), 4);
    EXPECT_EQ(SORVEL::chaDecompNChaOut_a1(&prot, 20), 20);
    // 4 - 12 = -8 and 20 - 12 = 8. A negative stored number is therefore a valid setting here, not
    // a sign of an unset field.
    EXPECT_EQ(prot.sorvel().getLong(44), -8);
    EXPECT_EQ(prot.sorvel().getLong(72), 8);
    EXPECT_EQ(SORVEL::GRAPPANChaMax(&prot), 4);
    EXPECT_EQ(SORVEL::chaDecompNChaOut_a1(&prot), 20);

    // 12 is stored as 0 and so reads as the default of the coils.
    SORVEL::GRAPPANChaMax(&prot, 12);
    EXPECT_EQ(prot.sorvel().getLong(44), 0);
    // With knee elements alone, a count set to 12 reads back as 4.
    EXPECT_EQ(SORVEL::GRAPPANChaMax(&prot), r.expectUnset);
  }
}

// All five values are written before the raw fields are checked, so a setter that spilled into a
// neighbouring field would show up. The bytes hold 10 - 8 = 2 and 9 - 6 = 3, while the correction
// itself has no offset. Byte 83 belongs to none of these setters and stays 0.
TEST(SorvelProt, OffsetsOfTheStoredValues) {
  MrProt prot = stripProtocol();
  EXPECT_EQ(SORVEL::distortionCorrResExp_fine(&prot, 10), 10);
  EXPECT_EQ(SORVEL::distortionCorrResExp_coarse(&prot, 9), 9);
  EXPECT_EQ(SORVEL::distortionCorr(&prot, 3), 3);
  EXPECT_DOUBLE_EQ(SORVEL::distortionCorrScaleL(&prot, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(SORVEL::distortionCorrScaleH(&prot, 1.0), 1.0);
  EXPECT_EQ(prot.sorvel().getByte(80), 3);
  EXPECT_EQ(prot.sorvel().getByte(81), 2);
  EXPECT_EQ(prot.sorvel().getByte(82), 3);
  EXPECT_EQ(prot.sorvel().getByte(83), 0);
  // The differences 1.0 - 0.9 and 1.0 - 1.05 are not exact in binary, hence a tolerance on the raw
  // doubles.
  EXPECT_NEAR(prot.sorvel().getDouble(104), 0.1, 1e-12);
  EXPECT_NEAR(prot.sorvel().getDouble(112), -0.05, 1e-12);
  EXPECT_EQ(SORVEL::distortionCorrResExp_fine(&prot), 10);
  EXPECT_EQ(SORVEL::distortionCorrResExp_coarse(&prot), 9);
  EXPECT_EQ(SORVEL::distortionCorr(&prot), 3);
  EXPECT_DOUBLE_EQ(SORVEL::distortionCorrScaleL(&prot), 1.0);
  EXPECT_DOUBLE_EQ(SORVEL::distortionCorrScaleH(&prot), 1.0);
}

// A byte setter stores only values its byte can hold; another value leaves the field (and its
// neighbours) as they were and returns what the field reads.
TEST(SorvelProt, ByteSettersRefuseWhatTheirByteCannotHold) {
  using Set = unsigned char (*)(MrProt*, long);
  using Get = long (*)(const MrProt*);
  // The function pointer types pick the setter or the getter from the overloads of one name. The
  // accepted range is bounded by the value, not just by what would be stored: fine 263 is refused
  // although 263 - 8 = 255 would fit, because the setter's unsigned char result ends at 255. Below
  // the offset the difference would be negative, as in 7 - 8 = -1.
  struct Row {
    const char* name;
    Set set;
    Get get;
    long offset, value;
    bool accepted;
  } rows[] = {
      {"correction 0", SORVEL::distortionCorr, SORVEL::distortionCorr, 80, 0, true},
      {"correction 255", SORVEL::distortionCorr, SORVEL::distortionCorr, 80, 255, true},
      {"correction 256", SORVEL::distortionCorr, SORVEL::distortionCorr, 80, 256, false},
      {"correction -1", SORVEL::distortionCorr, SORVEL::distortionCorr, 80, -1, false},
      {"fine 8", SORVEL::distortionCorrResExp_fine, SORVEL::distortionCorrResExp_fine, 81, 8, true},
      {"fine 255", SORVEL::distortionCorrResExp_fine, SORVEL::distortionCorrResExp_fine, 81, 255, true},
      {"fine 7", SORVEL::distortionCorrResExp_fine, SORVEL::distortionCorrResExp_fine, 81, 7, false},
      {"fine 0", SORVEL::distortionCorrResExp_fine, SORVEL::distortionCorrResExp_fine, 81, 0, false},
      {"fine 263", SORVEL::distortionCorrResExp_fine, SORVEL::distortionCorrResExp_fine, 81, 263, false},
      {"fine 264", SORVEL::distortionCorrResExp_fine, SORVEL::distortionCorrResExp_fine, 81, 264, false},
      {"coarse 6", SORVEL::distortionCorrResExp_coarse, SORVEL::distortionCorrResExp_coarse, 82, 6, true},
      {"coarse 255", SORVEL::distortionCorrResExp_coarse, SORVEL::distortionCorrResExp_coarse, 82, 255, true},
      {"coarse 5", SORVEL::distortionCorrResExp_coarse, SORVEL::distortionCorrResExp_coarse, 82, 5, false},
      {"coarse 262", SORVEL::distortionCorrResExp_coarse, SORVEL::distortionCorrResExp_coarse, 82, 262, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = stripProtocol();
    // A non-zero pattern makes a stray write of 0 visible, which a zero-filled section would hide.
    for (long b = 80; b < 84; ++b) prot.sorvel().setByte(b, 0x11); // reads 17, 25 and 23
    // Has to be read before the setter runs, as it is what a refused call must return and leave in
    // place.
    const long before = r.get(&prot);
    const unsigned char returned = r.set(&prot, r.value);
    if (r.accepted) {
      EXPECT_EQ(returned, r.value);
      EXPECT_EQ(r.get(&prot), r.value);
    } else {
      EXPECT_EQ(returned, before);
      EXPECT_EQ(r.get(&prot), before);
      EXPECT_EQ(prot.sorvel().getByte(r.offset), 0x11);
    }
    for (long b = 80; b < 84; ++b) {
      if (b != r.offset) {
        EXPECT_EQ(prot.sorvel().getByte(b), 0x11) << "byte " << b;
      }
    }
  }
}

// The inversion-recovery scheme has its own long: writing one leaves the other.
TEST(SorvelProt, DistortionBytesAndTheInversionSchemeAreIndependent) {
  // Writes alternate between the two sides, so an overlap would show in either direction: first
  // the scheme against untouched bytes, then the bytes against the stored scheme, and last a new
  // scheme against stored bytes.
  MrProt prot = stripProtocol();
  prot.sorvel().IIRScheme(8);
  EXPECT_EQ(SORVEL::distortionCorr(&prot), 0);
  EXPECT_EQ(SORVEL::distortionCorrResExp_fine(&prot), 8);
  EXPECT_EQ(SORVEL::distortionCorrResExp_coarse(&prot), 6);
  SORVEL::distortionCorrResExp_fine(&prot, 12);
  SORVEL::distortionCorr(&prot, 2);
  EXPECT_EQ(prot.sorvel().IIRScheme(), 8);
  prot.sorvel().IIRScheme(16);
  EXPECT_EQ(SORVEL::distortionCorr(&prot), 2);
  EXPECT_EQ(SORVEL::distortionCorrResExp_fine(&prot), 12);
}

TEST(SorvelProt, SwitchesKeepTheOtherBits) {
  MrProt prot = stripProtocol();
  prot.sorvel().setLong(52, 0x104); // bits the accessors do not own
  EXPECT_TRUE(SORVEL::PROJECTION_IMA(&prot, true));
  EXPECT_TRUE(SORVEL::verbose(&prot, true));
  // 0x104 with bits 0 and 3 added is 0x10D.
  EXPECT_EQ(prot.sorvel().getLong(52), 0x10D);
  EXPECT_FALSE(SORVEL::interSliceCorr(&prot));
  EXPECT_TRUE(SORVEL::interSliceCorr(&prot, true));
  EXPECT_FALSE(SORVEL::verbose(&prot, false));
  // Clearing verbose removes bit 0 and the inter-slice switch adds bit 1: 0x10D - 1 + 2 = 0x10E.
  // Bit 3 therefore belongs to PROJECTION_IMA, and 0x104 is still in place.
  EXPECT_EQ(prot.sorvel().getLong(52), 0x10E);
  EXPECT_TRUE(SORVEL::PROJECTION_IMA(static_cast<const MrProt*>(&prot)));
  EXPECT_TRUE(SORVEL::interSliceCorr(static_cast<const MrProt*>(&prot)));
  EXPECT_FALSE(SORVEL::verbose(static_cast<const MrProt*>(&prot)));
}

// Without a protocol the getters return 0 or false, not a default such as 384, and the setters
// hand back the value they were given. The null pointers are typed so that the calls resolve to
// the intended overload.
TEST(SorvelProt, NullProtocolReadsZeroAndStoresNothing) {
  const MrProt* none = nullptr;
  EXPECT_EQ(SORVEL::rMatrix(none), 0);
  EXPECT_FALSE(SORVEL::PROJECTION_IMA(none));
  EXPECT_EQ(SORVEL::GRAPPANChaMax(static_cast<MrProt*>(nullptr), 7), 7);
  EXPECT_TRUE(SORVEL::verbose(static_cast<MrProt*>(nullptr), true));
}

} // namespace
