// quendo's host side: the registry switch reader, the switches and reorder weights handed to the
// real-time object inside the protocol, the conversion of older protocols, and the factory's
// trace.
#include "MekanoSession.h"

#include "RuDaviduz/MrImaging/seq/SeqDebug.h"
#include "os/Registry.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The trailing backslash is needed because full paths are built as kKeys + name. The reader under
// test gets the bare name alone, so a seeded value is found only if the reader puts the same path
// in front.
const std::string kKeys = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\";

// ---- getMaskFromRegistry ----

struct MaskCase {
  // Becomes part of the test's name through the generator at the end of the table, so it has to be
  // unique within the table and made of letters, digits or underscores.
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything. A null
  // pointer leaves the key unseeded.
  void (*seed)();
  bool trace;
  uint32_t value;
  // The empty string is a strict demand: the console must then stay completely empty, while any
  // other text need only occur somewhere in it.
  const char* message; // console text expected, or "" for none
};

const std::string kName = "MEKANO_SWITCH1";

class RegistryMask : public testing::TestWithParam<MaskCase> {};

// Seeding comes before the capture starts, so the captured console belongs to the read alone and
// an expected empty console is not disturbed by the set-up.
TEST_P(RegistryMask, ValueOrZero) {
  const MaskCase& c = GetParam();
  if (c.seed) c.seed();
  mrfw::trace::Capture capture;
  EXPECT_EQ(getMaskFromRegistry(kName.c_str(), c.trace), c.value);
  if (*c.message == '\0')
    EXPECT_EQ(capture.console(), "");
  else
    EXPECT_THAT(capture.console(), testing::HasSubstr(c.message));
}

// Failure is always the value 0, and the trace flag decides whether a key that cannot be opened is
// reported. A key that opens but has no V1 stays silent even with the flag set.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryMask,
    testing::Values(
        MaskCase{"NoKey", nullptr, false, 0, ""},
        MaskCase{"NoKeyTraced", nullptr, true, 0, "getMaskFromRegistry ERROR: Could not open reg key \"MEKANO_SWITCH1\""},
        MaskCase{"Value", [] { mrfw::reg::setDword(kKeys + kName, "V1", 7); }, true, 7, ""},
        MaskCase{"KeyWithoutV1", [] { mrfw::reg::setDword(kKeys + kName, "V2", 7); }, true, 0, ""},
        // Only a 4-byte DWORD counts.
        MaskCase{"NotADword", [] { mrfw::reg::setString(kKeys + kName, "V1", "7"); }, false, 0, ""},
        MaskCase{"ReportedAsText",
                 [] {
                   // The stored number stays a valid 7 and just the reported type changes, so the
                   // expected 0 proves that the type is checked.
                   mrfw::reg::setDword(kKeys + kName, "V1", 7);
                   mrfw::reg::wrongType(kKeys + kName, "V1");
                 },
                 false, 0, ""},
        MaskCase{"ShortValue",
                 [] {
                   // The low two bytes of 0x10007 hold 7. A reader that accepted the short size
                   // could return 7 or 0x10007, and the expected 0 rules out both.
                   mrfw::reg::setDword(kKeys + kName, "V1", 0x10007);
                   mrfw::reg::shortSize(kKeys + kName, "V1", 2);
                 },
                 false, 0, ""},
        // Read access suffices: a read-only user reads the switches.
        MaskCase{"ReadOnlyUser",
                 [] {
                   // The value is stored before the user becomes read-only, so that the seeding
                   // does not depend on write access.
                   mrfw::reg::setDword(kKeys + kName, "V1", 3);
                   mrfw::reg::setReadOnlyUser(true);
                 },
                 false, 3, ""}),
    [](const testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

TEST(RegistryMaskName, SeventyEightCharactersAreReadSeventyNineRefused) {
  // Both names are seeded with 5, so the 0 for the longer one comes from its length and not from a
  // missing key.
  const std::string n78(78, 'A'), n79(79, 'A');
  mrfw::reg::setDword(kKeys + n78, "V1", 5);
  mrfw::reg::setDword(kKeys + n79, "V1", 5);
  EXPECT_EQ(getMaskFromRegistry(n78.c_str(), false), 5u);
  // Started after the accepted read, so the message belongs to the refused name. It is expected
  // although the trace flag is false, unlike the report of a key that cannot be opened.
  mrfw::trace::Capture capture;
  EXPECT_EQ(getMaskFromRegistry(n79.c_str(), false), 0u);
  EXPECT_THAT(capture.console(), testing::HasSubstr("getMaskFromRegistry ERROR: strlen(\"" + n79 + "\")>=78"));
}

// ---- the switches, read at initialisation, stored in the protocol ----

struct SwitchCase {
  const char* name;
  // Each pair is a key name and the number stored as its V1. Negative numbers are passed through
  // their unsigned 32-bit form.
  std::vector<std::pair<const char*, uint32_t>> keys;
  // The first is an image count, the others are switches with 1 for on and -1 for off. Switch 1
  // sets both 224 and 236, switch 3 sets 228 and switch 2 sets 232, so the offsets do not follow
  // the switch numbers.
  std::array<long, 5> longs;     // navigator longs at 220, 224, 228, 232, 236
  // The offsets fall by 8 as the parameter number rises, so parameter 0 has the highest address.
  std::array<double, 4> weights; // parameters 0..3 (doubles at 424, 416, 408, 400)
};

class MekanoSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(MekanoSwitches, ReadOnceAndWrittenIntoTheProtocol) {
  // The keys must exist before the session is constructed, because the switches are read during
  // its initialisation. The later call to setMekanoParams just copies what was read into the
  // protocol.
  for (const auto& [key, value] : GetParam().keys) mrfw::reg::setDword(kKeys + key, "V1", value);
  MekanoSession s;
  s.m->setMekanoParams(&s.prot);
  const MrNavigatorParam& n = s.prot.NavigatorParam();
  const auto& L = GetParam().longs;
  EXPECT_EQ(n.getLong(220), L[0]);
  EXPECT_EQ(n.getLong(224), L[1]);
  EXPECT_EQ(n.getLong(228), L[2]);
  EXPECT_EQ(n.getLong(232), L[3]);
  EXPECT_EQ(n.getLong(236), L[4]);
  const auto& W = GetParam().weights;
  EXPECT_NEAR(n.getDouble(424), W[0], 1e-12);
  EXPECT_NEAR(n.getDouble(416), W[1], 1e-12);
  EXPECT_NEAR(n.getDouble(408), W[2], 1e-12);
  EXPECT_NEAR(n.getDouble(400), W[3], 1e-12);
  // The getter has to agree with the long at 220, also where a negative registry value has been
  // raised to 0.
  EXPECT_EQ(s.m->getMaxKyKzImages(), L[0]);
  EXPECT_TRUE(s.m->getTTCDialogEnabled());
}

// With switch 3 on, parameters 0 to 2 are the stored number / 100 - 11, so 600 gives -5.0 and 1750
// gives 6.5. Parameter 3 has no offset: 325 gives 3.25. Missing keys count as 0, hence -11, -11,
// -11 and 0. With switch 3 off the weights stay at -6, 0, 6 and 2. The image count is taken only
// with switch 2 on, and -5 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MekanoSwitches,
    testing::Values(
        SwitchCase{"NoKeys", {}, {0, -1, -1, -1, -1}, {-6.0, 0.0, 6.0, 2.0}},
        SwitchCase{"Switch1", {{"MEKANO_SWITCH1", 1}}, {0, 1, -1, -1, 1}, {-6.0, 0.0, 6.0, 2.0}},
        SwitchCase{"Switch2", {{"MEKANO_SWITCH2", 1}, {"MEKANO2_MAXKYKZIMAGES", 12}}, {12, -1, -1, 1, -1}, {-6.0, 0.0, 6.0, 2.0}},
        SwitchCase{"Switch2Negative", {{"MEKANO_SWITCH2", 1}, {"MEKANO2_MAXKYKZIMAGES", static_cast<uint32_t>(-5)}},
                   {0, -1, -1, 1, -1}, {-6.0, 0.0, 6.0, 2.0}},
        SwitchCase{"ImagesWithoutSwitch2", {{"MEKANO2_MAXKYKZIMAGES", 12}}, {0, -1, -1, -1, -1}, {-6.0, 0.0, 6.0, 2.0}},
        SwitchCase{"Switch3",
                   {{"MEKANO_SWITCH3", 1},
                    {"MEKANO3_REORDERPAR0_p11x100", 600},
                    {"MEKANO3_REORDERPAR1_p11x100", 1200},
                    {"MEKANO3_REORDERPAR2_p11x100", 1750},
                    {"MEKANO3_REORDERPAR3_x100", 325}},
                   {0, -1, 1, -1, -1}, {-5.0, 1.0, 6.5, 3.25}},
        SwitchCase{"Switch3WithoutParameters", {{"MEKANO_SWITCH3", 1}}, {0, -1, 1, -1, -1}, {-11.0, -11.0, -11.0, 0.0}}),
    [](const testing::TestParamInfo<SwitchCase>& i) { return std::string(i.param.name); });

// The key is set between construction and setMekanoParams, the reverse of the order used above, so
// the long at 236 keeps its off value.
TEST(MekanoSwitchesLater, RegistryChangesAfterInitialisationAreNotSeen) {
  MekanoSession s;
  mrfw::reg::setDword(kKeys + "MEKANO_SWITCH1", "V1", 1);
  s.m->setMekanoParams(&s.prot);
  EXPECT_EQ(s.prot.NavigatorParam().getLong(236), -1);
}

// ---- conversion ----

struct ConvCase {
  const char* name;
  // The limit lies between 21510006, which is still converted, and 21510007, which is left alone.
  long version;
  bool asymmetric;
  long asymmetricMode;
  long fat, bands, method1, dimension;
  long modeAfter, switchAfter, tomAfter;
};

class MekanoConvProt : public testing::TestWithParam<ConvCase> {};

TEST_P(MekanoConvProt, OlderProtocolsConverted) {
  const ConvCase& c = GetParam();
  MekanoSession s;
  MrProt oldProt = s.prot;
  oldProt.setConvFromVersion(c.version);
  oldProt.kSpace().asymmetricEcho(c.asymmetric);
  oldProt.kSpace().asymmetricEchoMode(c.asymmetricMode);
  oldProt.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(c.fat));
  oldProt.satList().size(c.bands);
  oldProt.physiology().signal(1, c.method1 == 1 ? 1 : 2);
  oldProt.physiology().method(1, c.method1);
  oldProt.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
  MrProt newProt = s.prot;
  // The new protocol starts from known values of 1, 0 and 1, so any other number in the After
  // columns was written by the conversion.
  newProt.kSpace().asymmetricEchoMode(1);
  newProt.kSpace().conversionSwitch(0);
  newProt.TOM(1);
  // The same status is expected whether or not anything was converted, so it cannot be used to
  // tell the two apart.
  EXPECT_EQ(s.seq->convProt(oldProt, newProt).getCode(), 0x28140001u);
  EXPECT_EQ(newProt.kSpace().asymmetricEchoMode(), c.modeAfter);
  EXPECT_EQ(newProt.kSpace().conversionSwitch(), c.switchAfter);
  EXPECT_EQ(newProt.TOM(), c.tomAfter);
}

// The echo mode becomes 2 when the old protocol had asymmetric echo on with mode 1. The switch
// becomes 1 for fat saturation, a saturation band or triggering. TOM becomes 8 in the fat
// saturation and triggering rows but stays 1 for the band. The first row would meet several of
// these conditions and changes nothing, because of its version.
INSTANTIATE_TEST_SUITE_P(
    Cases, MekanoConvProt,
    testing::Values(ConvCase{"NewerUnchanged", 21510007, true, 1, 1, 1, 2, 4, 1, 0, 1},
                    ConvCase{"Untriggered2DPlain", 21510006, false, 1, 4, 0, 1, 2, 1, 0, 1},
                    ConvCase{"AsymmetricMode1", 21510006, true, 1, 4, 0, 1, 2, 2, 0, 1},
                    ConvCase{"AsymmetricMode2Kept", 21510006, true, 2, 4, 0, 1, 2, 1, 0, 1},
                    ConvCase{"FatSat3D", 21510006, false, 1, 1, 0, 1, 4, 1, 1, 8},
                    ConvCase{"Band2D", 21400000, false, 1, 4, 1, 1, 2, 1, 1, 1},
                    ConvCase{"Triggered2D", 21510006, false, 1, 4, 0, 2, 2, 1, 1, 8}),
    [](const testing::TestParamInfo<ConvCase>& i) { return std::string(i.param.name); });

TEST(MekanoFactory, TracesItsCreation) {
  mrfw::trace::Capture capture;
  // The factory returns a raw pointer that the caller must delete, so it is wrapped at once.
  std::unique_ptr<SeqIF> p(fSEQCreateInstance());
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(capture.entries().empty());
  // The last entry is the one examined, so a trace added later in the factory would break this
  // test. The check for an empty list above keeps back() defined.
  EXPECT_THAT(capture.entries().back().text,
              testing::HasSubstr("Creating and sequence instance of the `cMekano' class (derived from SeqIF)"));
  EXPECT_EQ(capture.entries().back().function, "fSEQCreateInstance()");
}

} // namespace
