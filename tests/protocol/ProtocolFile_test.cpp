// The JSON protocol file: paths, nested and dotted forms, errors that leave the protocol unchanged,
// and a write/read round trip.
#include "common/ProtocolFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

using mrfw::tools::applyProtocolFile;
using mrfw::tools::applyProtocolJson;
using mrfw::tools::getProtocolPath;
using mrfw::tools::protocolToJson;
using mrfw::tools::setProtocolPath;
using nlohmann::json;

// A file in the temporary folder, removed at the end of the test.
class TempFile {
public:
  // The process id keeps test processes that run side by side apart, and the counter keeps several
  // files of one process apart, so a test can hold three of these at once. The path is built in
  // the initializer list because the body already opens it.
  explicit TempFile(const std::string& text)
      : m_path(::testing::TempDir() + "prot_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++) + ".json") {
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file. A reader that opens path() right after construction therefore finds the whole
    // text.
    std::ofstream(m_path) << text;
  }
  // The file lives as long as the object, so a test has to keep it in a named variable while
  // path() is in use.
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

private:
  static inline int s_count = 0;
  std::string m_path;
};

// One text covers the key forms side by side: whole array, single element, nested object, dotted
// path and raw offset. Two index bases meet here: physiology.slot[0] in the file is slot 1 of the
// accessors, while the index of physiology.scanWindow is the signal code itself, so [2] is
// SIGNAL_EKG and not a third entry.
TEST(ProtocolFile, AppliesTheDocumentedExample) {
  TempFile f(R"({ "contrasts": 2, "te": [4000, 9000], "tr[0]": 20000,
    "kSpace": { "baseResolution": 256, "dimension": 4, "partitions": 64 },
    "sliceSeries.size": 1, "sliceSeries[0].thickness": 80.0, "txSpec.nucleus": "1H",
    "preparationPulses.fatSuppression": 4, "PAT.AccelFactPE": 2, "PAT.RefScanMode": 2,
    "physiology.slot[0]": { "signal": 2, "method": 2 }, "physiology.scanWindow[2]": 800,
    "wipMemBlock.alFree[5]": 1, "MDS.long@360": 7, "data.double@28224": -20.0,
    "convFromVersion": 21310000 })");
  MrProt p;
  std::string err;
  ASSERT_TRUE(applyProtocolFile(p, f.path(), err)) << err;
  EXPECT_EQ(p.contrasts(), 2);
  EXPECT_EQ(p.te()[0], 4000);
  EXPECT_EQ(p.te()[1], 9000);
  EXPECT_EQ(p.tr()[0], 20000);
  EXPECT_EQ(p.kSpace().dimension(), SEQ::DIM_3);
  EXPECT_EQ(p.kSpace().partitions(), 64);
  EXPECT_EQ(p.sliceSeries().aAt(0).thickness(), 80.0);
  EXPECT_STREQ(p.txSpec().nucleusInfoArray()[0].nucleus(), "1H");
  EXPECT_EQ(p.preparationPulses().fatSuppression(), SEQ::FAT_SUPPRESSION_OFF);
  EXPECT_EQ(p.PAT().AccelFactPE(), 2);
  EXPECT_EQ(p.PAT().RefScanMode(), SEQ::PAT_REF_SCAN_INPLACE);
  EXPECT_EQ(p.physiology().signal(1), SEQ::SIGNAL_EKG);
  EXPECT_EQ(p.physiology().method(1), SEQ::METHOD_TRIGGERING);
  EXPECT_EQ(p.physiology().scanWindow(SEQ::SIGNAL_EKG), 800);
  EXPECT_EQ(p.wipMemBlock().alFree(5), 1);
  EXPECT_EQ(p.MDS().adjustmentUpdate(), 7);
  EXPECT_EQ(p.data().getDouble(28224), -20.0);
  EXPECT_EQ(p.getConvFromVersion(), 21310000);
}

TEST(ProtocolFile, NestedAndDottedFormsMix) {
  // nlohmann::json keeps object keys sorted by default, so walking this object meets sliceSeries
  // with its size 3 before sliceSeries[2].thickness, whatever the order in the text. The size has
  // to be in force by then, since index 2 does not exist in the default series of one slice.
  const json obj = json::parse(R"({
    "kSpace": { "baseResolution": 128 }, "kSpace.partitions": 32,
    "sliceSeries": { "size": 3, "mode": 1 }, "sliceSeries[2].thickness": 3.0,
    "sliceSeries[1]": { "position": { "tra": 12.5 }, "normal": { "sag": 1, "tra": 0 } },
    "sliceSeries[0].inPlaneRotation": 0.5,
    "wipMemBlock": { "alFree": [0, 5], "adFree[10]": 180.0 },
    "NavigatorParam": { "freeLong[4]": -1, "mode": 16 },
    "rxSpec": { "effDwellTime": [5000], "bandWidthPerPixel[1]": 400 },
    "flowComp[0]": 2, "SWI": true, "MDS": { "freeLong": [3, 1, 2] } })");
  MrProt p;
  std::string err;
  ASSERT_TRUE(applyProtocolJson(p, obj, "case", err)) << err;
  EXPECT_EQ(p.kSpace().baseResolution(), 128);
  EXPECT_EQ(p.kSpace().partitions(), 32);
  EXPECT_EQ(p.sliceSeries().size(), 3);
  EXPECT_EQ(p.sliceGroupList()[0].count(), 3); // the single group spans the series
  EXPECT_TRUE(p.sliceSeries().isAscending());
  EXPECT_EQ(p.sliceSeries().aAt(2).thickness(), 3.0);
  EXPECT_EQ(p.sliceSeries().aAt(1).position(), (VectorPat{0, 0, 12.5}));
  EXPECT_EQ(p.sliceSeries().aAt(1).normal(), (VectorPat{1, 0, 0}));
  EXPECT_EQ(p.sliceSeries().aAt(0).inPlaneRotation(), 0.5);
  EXPECT_EQ(p.wipMemBlock().alFree(1), 5);
  EXPECT_EQ(p.wipMemBlock().getDouble(336), 180.0);
  EXPECT_EQ(p.NavigatorParam().getLong(236), -1);
  EXPECT_EQ(p.NavigatorParam().mode(), 16);
  EXPECT_EQ(p.rxSpec().effDwellTime()[0], 5000);
  // A list shorter than the array writes the elements it holds and leaves the rest: one value was
  // given, so element 1 still has its default 7500.
  EXPECT_EQ(p.rxSpec().effDwellTime()[1], 7500);
  EXPECT_EQ(p.rxSpec().bandWidthPerPixel()[1], 400.0);
  EXPECT_EQ(p.flowComp()[0], SEQ::FLOW_COMPENSATION_YES);
  EXPECT_TRUE(p.SWI());
  EXPECT_EQ(p.MDS().freeLong(0) * 100 + p.MDS().freeLong(1) * 10 + p.MDS().freeLong(2), 312);
}

// Every error names the source and the key, and leaves the protocol as it was, even when
// keys before the failing one applied.
TEST(ProtocolFile, ErrorsNameTheKeyAndLeaveTheProtocolUnchanged) {
  struct Case {
    json obj;
    std::string error;
  };
  // JSON text has no notation for NaN, so the non-finite rows have to be built as json values in
  // memory.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A braced list of pairs that start with a string becomes an object, other lists an array, so
  // {1000, nan} is a te array. The offset limits follow from record size and value width: MDS has
  // 384 bytes and a long takes 4, so 380 is the last offset; data has 32768 and a double takes 8,
  // which gives 32760. The slice index limit follows the current size, 0..0 for the default single
  // slice and 0..1 once the same object has set size 2.
  const Case cases[] = {
      {{{"contrasts", 3}, {"kSpace.baseResolutin", 128}}, "src: key 'kSpace.baseResolutin': unknown key"},
      {{{"kSpace", {{"dim", 4}}}}, "src: key 'kSpace.dim': unknown key"},
      {{{"kSpace.baseResolution", "256"}}, "src: key 'kSpace.baseResolution': wrong type (expected integer)"},
      {{{"kSpace.baseResolution", 25.5}}, "src: key 'kSpace.baseResolution': wrong type (expected integer)"},
      {{{"SWI", 2}}, "src: key 'SWI': wrong type (expected boolean)"},
      {{{"flipAngle", "ninety"}}, "src: key 'flipAngle': wrong type (expected number)"},
      {{{"txSpec.nucleus", 1}}, "src: key 'txSpec.nucleus': wrong type (expected string)"},
      {{{"physiology.slot[0]", 2}}, "src: key 'physiology.slot[0]': wrong type (expected object {\"signal\", \"method\"})"},
      {{{"physiology.slot[0]", {{"signal", 2}, {"mode", 1}}}}, "src: key 'physiology.slot[0]': unknown member 'mode'"},
      {{{"kSpace.dimension", 300}}, "src: key 'kSpace.dimension': value 300 out of range 0..255"},
      {{{"te[128]", 1000}}, "src: key 'te[128]': index 128 out of range 0..127"},
      {{{"te[-1]", 1000}}, "src: key 'te[-1]': index -1 out of range 0..127"},
      {{{"sliceSeries[1].thickness", 2.0}}, "src: key 'sliceSeries[1].thickness': index 1 out of range 0..0"},
      {{{"wipMemBlock.alFree[128]", 1}}, "src: key 'wipMemBlock.alFree[128]': index 128 out of range 0..127"},
      {{{"physiology.scanWindow[3]", 10}},
       "src: key 'physiology.scanWindow[3]': index 3 not one of 1, 2, 4, 8, 16"},
      {{{"MDS.long@381", 1}}, "src: key 'MDS.long@381': offset 381 out of range 0..380"},
      {{{"data.double@-8", 1.0}}, "src: key 'data.double@-8': offset -8 out of range 0..32760"},
      {{{"kSpace.long@", 1}}, "src: key 'kSpace.long@': unknown key"},
      {{{"te[x]", 1}}, "src: key 'te[x]': unknown key"},
      {{{"contrasts[0]", 1}}, "src: key 'contrasts[0]': unknown key"},
      {{{"flipAngle", nan}}, "src: key 'flipAngle': non-finite number"},
      {{{"te", {1000, nan}}}, "src: key 'te[1]': non-finite number"},
      {{{"sliceSeries.size", 2}, {"sliceSeries[2].thickness", 1.0}},
       "src: key 'sliceSeries[2].thickness': index 2 out of range 0..1"},
      // Coded fields take their named values only.
      {{{"kSpace.dimension", 3}}, "src: key 'kSpace.dimension': value 3 is not one of DIM_1 (1), DIM_2 (2), DIM_3 (4)"},
      {{{"readOutMode", 0}}, "src: key 'readOutMode': value 0 is not one of READOUT_MONOPOLAR (1), READOUT_BIPOLAR (2)"},
      {{{"physiology.slot[1]", {{"signal", 3}}}},
       "src: key 'physiology.slot[1]': signal: value 3 is not one of SIGNAL_NONE (1), SIGNAL_EKG (2), SIGNAL_PULSE (4), "
       "SIGNAL_EXT (8), SIGNAL_RESPIRATION (16)"},
      // 64-bit fields: the range is the 64-bit range, beyond it (unsigned or as a double) refused.
      {{{"averages", 9223372036854775808ull}},
       "src: key 'averages': value 9223372036854775808 out of range -9223372036854775808..9223372036854775807"},
      {{{"averages", -9.3e18}},
       "src: key 'averages': value -9.3e+18 out of range -9223372036854775808..9223372036854775807"},
      {{{"kSpace.baseResolution", 2147483648LL}},
       "src: key 'kSpace.baseResolution': value 2147483648 out of range -2147483648..2147483647"},
      // One value per field, whatever the form.
      {{{"kSpace.baseResolution", 128}, {"kSpace", {{"baseResolution", 64}}}},
       "src: key 'kSpace.baseResolution': given twice"},
      {{{"te", {1000, 2000}}, {"te[1]", 3000}}, "src: key 'te[1]': given twice"},
  };
  for (const auto& c : cases) {
    MrProt p;
    // A value unlike the default 0, so that a failed call which resets the protocol is caught as
    // well as one that leaves some of the keys applied.
    p.te()[0] = 4711;
    const MrProt before = p;
    std::string err;
    EXPECT_FALSE(applyProtocolJson(p, c.obj, "src", err)) << c.obj.dump();
    EXPECT_EQ(err, c.error);
    EXPECT_TRUE(p == before) << c.obj.dump();
  }
  // Bad indices and offsets have to be turned away before a section is touched. An access that got
  // through would be refused there too and leave the protocol equal, but it would raise one of
  // these counters.
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange), 0);
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::RawOutOfRange), 0);
}

TEST(ProtocolFile, FileErrorsNameTheFile) {
  TempFile bad(R"({ "contrasts": 2, )");
  TempFile notObject("[1, 2]");
  TempFile unknown(R"({ "contrasts": 2, "nonsense": 1 })");
  MrProt p;
  const MrProt before = p;
  std::string err;

  EXPECT_FALSE(applyProtocolFile(p, bad.path(), err));
  // rfind with position 0 tests for a prefix. What follows is the JSON parser's own wording, which
  // the test leaves open.
  EXPECT_EQ(err.rfind(bad.path() + ": parse error: ", 0), 0u) << err;
  EXPECT_FALSE(applyProtocolFile(p, notObject.path(), err));
  // err held the message of the previous call, so equality also shows that a call replaces the
  // text and does not append to it.
  EXPECT_EQ(err, notObject.path() + ": not a JSON object");
  EXPECT_FALSE(applyProtocolFile(p, unknown.path(), err));
  EXPECT_EQ(err, unknown.path() + ": key 'nonsense': unknown key");
  EXPECT_FALSE(applyProtocolFile(p, "/nonexistent/prot.json", err));
  EXPECT_EQ(err, "/nonexistent/prot.json: cannot open");
  EXPECT_TRUE(p == before);
}

// Hostile file contents: each is refused with a message naming the file, none throws or
// overflows the stack.
TEST(ProtocolFile, HostileFilesAreRefusedWithTheirCause) {
  // 6000 brackets opened and closed again are well-formed JSON, so it is the limit of 32 levels
  // that has to refuse them and not a syntax error.
  std::string deep(6000, '[');
  deep += std::string(6000, ']');
  std::string deepObject;
  for (int i = 0; i < 40; ++i) deepObject += "{\"kSpace\": ";
  deepObject += "1" + std::string(40, '}');
  const std::string longKey(5000, 'k');
  // 1e309 lies beyond the largest double, about 1.8e308. A repeated key has to be noticed while
  // parsing, because a finished nlohmann::json object holds one value per key and the other would
  // be gone. 18446744073709551615 is 2^64 - 1: it fits an unsigned 64-bit integer, so the parser
  // takes it and the range of the field refuses it.
  const struct {
    std::string text;
    std::string error; // after "<file>: "
  } cases[] = {
      {R"({"flipAngle": 1e309})", "parse error: [json.exception.out_of_range.406] number overflow parsing '1e309'"},
      {deep, "parse error: nesting deeper than 32 levels"},
      {deepObject, "parse error: nesting deeper than 32 levels"},
      {R"({"contrasts": 1, "contrasts": 2})", "parse error: key 'contrasts' given twice in one object"},
      {R"({"kSpace": {"dimension": 2, "dimension": 4}})", "parse error: key 'dimension' given twice in one object"},
      {"{\"" + longKey + "\": 1}", "key '" + std::string(200, 'k') + "...': unknown key"},
      {R"({"averages": 18446744073709551615})",
       "key 'averages': value 18446744073709551615 out of range -9223372036854775808..9223372036854775807"},
  };
  for (const auto& c : cases) {
    TempFile f(c.text);
    MrProt p;
    const MrProt before = p;
    std::string err;
    EXPECT_FALSE(applyProtocolFile(p, f.path(), err)) << c.text.substr(0, 80);
    EXPECT_EQ(err, f.path() + ": " + c.error);
    EXPECT_TRUE(p == before);
  }
}

// Integers are stored exactly, also beyond the 53 bits a double holds.
TEST(ProtocolFile, LargeIntegersKeepEveryDigit) {
  MrProt p;
  std::string err;
  // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. The smallest
  // 64-bit value is written as a subtraction because 9223372036854775808 alone does not fit a long
  // long.
  ASSERT_TRUE(applyProtocolJson(p, json{{"averages", 9007199254740993LL}, {"repetitions", -9223372036854775807LL - 1}}, "src", err))
      << err;
  EXPECT_EQ(p.averages(), 9007199254740993L);
  EXPECT_EQ(p.repetitions(), std::numeric_limits<long>::min());
}

TEST(ProtocolFile, SingleFieldsByPath) {
  MrProt p;
  std::string err;
  ASSERT_TRUE(setProtocolPath(p, "sorvel.IIRScheme", 4, err)) << err;
  ASSERT_TRUE(setProtocolPath(p, "physiology.triggerDelay[16]", 150000, err)) << err;
  ASSERT_TRUE(setProtocolPath(p, "angio.flowVelocity[2]", -150, err)) << err;
  ASSERT_TRUE(setProtocolPath(p, "kSpace.asymmetricEcho", true, err)) << err;
  EXPECT_EQ(p.sorvel().getLong(152), 4);
  EXPECT_EQ(p.physiology().triggerDelay(SEQ::SIGNAL_RESPIRATION), 150000);
  ASSERT_TRUE(setProtocolPath(p, "physiology.triggerPulses[2]", 3, err)) << err;
  EXPECT_EQ(p.physiology().triggerPulses(SEQ::SIGNAL_EKG), 3);
  // The index is a signal code, and the codes are powers of two: 3 lies between SIGNAL_EKG (2) and
  // SIGNAL_PULSE (4).
  EXPECT_FALSE(setProtocolPath(p, "physiology.triggerPulses[3]", 3, err)) << "not a signal code";
  EXPECT_EQ(p.angio().flow(2).velocity(), -150);
  EXPECT_EQ(p.kSpace().getByte(111), 1);
  // The gain word is the first word of the per-contrast gain data.
  ASSERT_TRUE(setProtocolPath(p, "rxSpec.gain", 1, err)) << err;
  ASSERT_TRUE(setProtocolPath(p, "rxSpec.gainData[2]", 3, err)) << err;
  EXPECT_EQ(p.rxSpec().gainData()[0], 1);
  EXPECT_EQ(p.rxSpec().gainData()[2], 3);
  EXPECT_EQ(protocolToJson(p).count("rxSpec.gain"), 0u) << "an alias is not written";
  EXPECT_EQ(protocolToJson(p)["rxSpec.gainData"][0], 1);
  // The flip angle is the first entry of the flip-angle array, whichever key sets it.
  ASSERT_TRUE(setProtocolPath(p, "flipAngle", 12.5, err)) << err;
  EXPECT_DOUBLE_EQ(p.flipAngleArray()[0], 12.5);
  ASSERT_TRUE(setProtocolPath(p, "flipAngleArray[0]", 20.0, err)) << err;
  EXPECT_DOUBLE_EQ(p.flipAngle(), 20.0);
  EXPECT_EQ(protocolToJson(p).count("flipAngle"), 0u) << "an alias is not written";
  EXPECT_EQ(protocolToJson(p)["flipAngleArray"][0], 20.0);

  json v;
  ASSERT_TRUE(getProtocolPath(p, "kSpace.byte@111", v, err)) << err;
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(getProtocolPath(p, "physiology.slot[1]", v, err)) << err;
  // The slot index counts from 0, so this is the second slot. It has not been set and shows the
  // default pair; signal 1 is SIGNAL_NONE.
  EXPECT_EQ(v, (json{{"signal", 1}, {"method", 1}}));
  EXPECT_FALSE(getProtocolPath(p, "te", v, err));
  EXPECT_EQ(err, "key 'te': index required");
  EXPECT_FALSE(getProtocolPath(p, "data", v, err));
  EXPECT_EQ(err, "key 'data': offset required");
  EXPECT_FALSE(getProtocolPath(p, "kSpace.nothing", v, err));
  EXPECT_EQ(err, "key 'kSpace.nothing': unknown key");
  // A word takes 2 of the 384 bytes, so 382 is the last offset. These messages start at the key,
  // since a single path has no source to name.
  EXPECT_FALSE(setProtocolPath(p, "MDS.word@383", 1, err));
  EXPECT_EQ(err, "key 'MDS.word@383': offset 383 out of range 0..382");
}

TEST(ProtocolFile, WriteReadRoundTrip) {
  // A key missing from the writer or the reader leaves q at its default, which goes unnoticed
  // unless p holds something else there. A new protocol field therefore needs a line here with a
  // value other than its default.
  MrProt p;
  p.contrasts(3);
  p.te()[2] = 12000;
  p.flowComp()[1] = 16;
  p.setConvFromVersion(21510009);
  p.hyperecho(true);
  p.scanRegionPos({1, 2, -30});
  p.kSpace().dimension(SEQ::DIM_3);
  p.kSpace().sliceResolution(0.75);
  p.fastImaging().turboFactor(11);
  p.MDS().mode(4);
  p.MDS().freeLong(7, 9);
  p.sorvel().strips(16);
  p.angio().flow(0, Flow(50, SEQ::FLOW_DIR_SLICE));
  p.wipMemBlock().adFree(31, 2.5);
  p.txSpec().nucleusInfoArray()[1].nucleus("31P");
  p.txSpec().referenceAmplitude(212.5f);
  p.rxSpec().realDwellTime()[3] = 3900;
  p.rxSpec().gain(1);
  p.rxSpec().gainData()[1] = 1;
  p.physiology().setPhysioMode(SEQ::SIGNAL_RESPIRATION, SEQ::METHOD_TRIGGERING, SEQ::SIGNAL_EKG, SEQ::METHOD_GATING);
  p.physiology().arrhythmiaDetection(SEQ::SIGNAL_EKG, 4);
  p.physiology().triggerPulses(SEQ::SIGNAL_PULSE, 2);
  // The size comes before the element: with the default single slice, aAt(1) would be out of range
  // and the normal would be written nowhere.
  p.sliceSeries().size(2);
  p.sliceSeries().mode(SEQ::SO_MODE_DESCENDING);
  p.sliceSeries().aAt(1).normal(0, 1, 0);
  p.sliceGroupList().size(2);
  p.sliceGroupList()[1].firstSlice(1);
  p.coilInfo()[3].CoilElementID("HE1");
  p.coilInfo()[3].rxChannel(2);
  p.satList().size(1);
  p.satList()[0].quick(true);
  p.tSat().on(true);
  p.gridTag().distance(7.0);
  p.adjustment().shimMode(SEQ::SHIM_STANDARD);
  p.normalizeFilter().saveUnfiltered(true);
  p.distortionCorrFilter().mode(2);

  const json saved = protocolToJson(p);
  MrProt q;
  std::string err;
  // Going through dump and parse puts the numbers through their text form, as a saved file does.
  // Doubles survive because nlohmann::json prints enough digits to restore them.
  ASSERT_TRUE(applyProtocolJson(q, json::parse(saved.dump()), "saved", err)) << err;
  EXPECT_TRUE(q == p);
  EXPECT_EQ(protocolToJson(q), saved);
}

} // namespace
