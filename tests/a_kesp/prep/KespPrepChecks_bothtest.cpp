// The protocol checks of kesp's preparation: the operator message of each (printed outside the
// binary search only), the general sequence error, and the checks that fail without a message.
#include "support/EntryPointSession.h"

#include "config/MeasNucleus.h"
#include "config/System.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Failing cases compare against this exact value, not just against "some failure", so a protocol
// refused with another code does not count as a pass.
constexpr NLS_STATUS kSeqError = 0xee14000d;
// Bit passed as the preparation context. A context of 0 is a plain preparation, in which operator
// messages may be printed.
constexpr uint32_t kBinarySearch = 0x1;

// Every traced text, whichever sink the flavour traces to (console on the host, the real-time
// trace service on the measurement computer).
std::string traced(const mrfw::trace::Capture& c) {
  // The newline after each entry keeps a searched text from matching across the end of one entry
  // and the start of the next.
  std::string all;
  for (const auto& e : c.entries()) all += e.text + "\n";
  return all;
}

void interleaved(MrProt& p) { p.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED); }
void sequential(MrProt& p) { p.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL); }
void threeD(MrProt& p) { p.kSpace().dimension(SEQ::DIM_3); }
void respiratoryTriggering(MrProt& p) {
  p.physiology().setPhysioMode(SEQ::SIGNAL_RESPIRATION, SEQ::METHOD_TRIGGERING);
}
// An SWI protocol that passes every SWI check: 3D, flow compensated, standard shim, adaptive
// combine, RF spoiling.
void swiReady(MrProt& p) {
  // The SWI rows call this first and then spoil one value. The order matters: called last, it
  // would overwrite the offending value for flow compensation, shim, combine mode or spoiling, and
  // the row would no longer test its check.
  threeD(p);
  p.SWI(true);
  p.flowComp()[0] = 2;
  p.adjustment().shimMode(SEQ::SHIM_STANDARD);
  p.coilCombineMode(2);
  p.fastImaging().RFSpoiling(1);
}

struct CheckCase {
  // Becomes the test's name suffix, so it has to be unique within the table and made of letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  // Applied to the protocol of a newly built session, so no row sees the changes of another.
  std::function<void(MrProt&)> change;
  const char* message; // null: the check fails without a message
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure reports;
// without it the struct would appear as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Each row has to get past the checks that other rows aim at, because the whole output is compared
// with a single message. Several rows therefore set values that only serve to keep another check
// quiet.
const CheckCase kCases[] = {
    {"Row01VeltraContrasts",
     [](MrProt& p) {
       p.PAT().PATMode(SEQ::PAT_MODE_IMAGE_SPACE);
       p.contrasts(2);
       // The in-place reference scan avoids the refusal tested in Row03, which leaves the second
       // contrast as the reason for failing.
       p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
     },
     "No PATMode 'Veltra' with more than one contrast allowed."},
    {"Row02T2StarMapMeasurements",
     [](MrProt& p) {
       p.parametricMapping(8);
       // Repetitions count the measurements after the first, so 1 already means two measurements.
       p.repetitions(1);
     },
     "No T2-star map with more than one measurement allowed."},
    {"Row03VeltraSeparateRefScan",
     [](MrProt& p) {
       p.PAT().PATMode(SEQ::PAT_MODE_IMAGE_SPACE);
       p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
     },
     "PATMode 'Veltra' not allowed in combination with ref.scan mode 'separate'."},
    {"Row04InversionWithoutSegments",
     [](MrProt& p) { p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE); },
     "No inversion or darkblood without segmentation."},
    {"Row05SatRecoveryDarkBlood",
     [](MrProt& p) {
       // Dark blood without segmentation has a refusal of its own (Row04), so the protocol is
       // segmented to reach the saturation recovery check.
       p.fastImaging().segments(2);
       p.preparationPulses().satRecovery(SEQ::SATREC_SLICE_SELECTIVE);
       p.preparationPulses().darkBlood(true);
     },
     "No saturation recovery pulse in combination with dark blood."},
    {"Row06RealPartWithoutInversion", [](MrProt& p) { p.calcRealPartImages(true); },
     "No real part reconstruction without inversion pulse."},
    {"Row07TSatInterleaved",
     [](MrProt& p) {
       interleaved(p);
       p.tSat().on(true);
     },
     "TSat is only allowed with sequential multi slice."},
    {"Row08NavigatorIn3D",
     [](MrProt& p) {
       // Leads to the same message as Row11, but through the navigator mode instead of the
       // physiology trigger.
       p.NavigatorParam().mode(64);
       threeD(p);
     },
     "Respiratory triggering is only allowed for 2D."},
    {"Row09RespiratorySequential",
     [](MrProt& p) {
       respiratoryTriggering(p);
       // Respiratory triggering reverses the rule of Row10: here sequential multi slice is the
       // refused mode. The row sets no segments itself, yet the message still speaks of
       // segmentation.
       sequential(p);
     },
     "Segmentation is only allowed with interleaved multi slice."},
    {"Row10SegmentsInterleaved",
     [](MrProt& p) {
       interleaved(p);
       // Without respiratory triggering, segments need sequential multi slice, so interleaved is
       // the offending value here.
       p.fastImaging().segments(2);
     },
     "Segmentation is only allowed with sequential multi slice."},
    {"Row11RespiratoryIn3D",
     [](MrProt& p) {
       respiratoryTriggering(p);
       // Interleaved satisfies the rule of Row09, so that the 3D dimension is what gets refused.
       interleaved(p);
       threeD(p);
     },
     "Respiratory triggering is only allowed for 2D."},
    {"Row12RespiratoryPhases",
     [](MrProt& p) {
       respiratoryTriggering(p);
       // Needed for the same reason as in Row11; the second phase is then the only offence left.
       interleaved(p);
       p.physiology().phases(2);
     },
     "Respiratory triggering is only allowed with a single phase."},
    {"Row13GridTagInterleaved",
     [](MrProt& p) {
       interleaved(p);
       p.gridTag().on(true);
     },
     "No GridTag without sequential multislice."},
    {"Row14LineTagInterleaved",
     [](MrProt& p) {
       interleaved(p);
       p.lineTag().on(true);
     },
     "No LineTag without sequential multislice."},
    {"Row15NonSelectiveInversionInterleaved",
     [](MrProt& p) {
       // Triggering makes interleaved segments acceptable (otherwise Row10 applies), and the
       // segments make inversion acceptable (otherwise Row04 applies). Only the volume-selective
       // inversion remains to be refused.
       respiratoryTriggering(p);
       interleaved(p);
       p.fastImaging().segments(2);
       p.preparationPulses().inversion(SEQ::VOLUME_SELECTIVE);
     },
     "No non-selective inversion without sequential multislice."},
    {"Row16NonSelectiveExcitationIn2D",
     [](MrProt& p) { p.txSpec().excitation(SEQ::EXCITATION_VOLUME_SELECTIVE); }, nullptr},
    {"Row17NonSelectiveExcitationSlabs",
     [](MrProt& p) {
       // In 2D the same excitation already fails without a message (Row16), so the slab count can
       // only be tested in 3D.
       threeD(p);
       p.sliceSeries().size(2);
       p.txSpec().excitation(SEQ::EXCITATION_VOLUME_SELECTIVE);
     },
     "No non-selective excitation with multiple slices/slabs."},
    {"Row18SWIIn2D", [](MrProt& p) { p.SWI(true); }, "SWI is only supported for 3D imaging."},
    {"Row19SWIFlowComp",
     [](MrProt& p) {
       swiReady(p);
       p.flowComp()[0] = 1;
     },
     "SWI is not supported without flow compensation."},
    {"Row20SWIShim",
     [](MrProt& p) {
       swiReady(p);
       p.adjustment().shimMode(SEQ::SHIM_TUNE_UP);
     },
     "SWI is not supported without standard shim procedure."},
    {"Row21SWISense",
     [](MrProt& p) {
       swiReady(p);
       p.PAT().PATMode(SEQ::PAT_MODE_IMAGE_SPACE);
     },
     "SWI is not supported with SENSE."},
    {"Row22SWIUncombined",
     [](MrProt& p) {
       swiReady(p);
       p.uncombImages(true);
     },
     "SWI is not supported with Save Uncombined Images."},
    {"Row23SWISumOfSquares",
     [](MrProt& p) {
       swiReady(p);
       p.coilCombineMode(1);
     },
     "SWI is not supported with coil combine mode: sum of squares."},
    {"Row24SWIPartitionAcceleration",
     [](MrProt& p) {
       swiReady(p);
       p.PAT().AccelFact3D(2);
     },
     "SWI is not supported with Tamrix in partitions direction."},
    {"Row25SWIWithoutSpoiling",
     [](MrProt& p) {
       swiReady(p);
       p.fastImaging().RFSpoiling(0);
     },
     "SWI is not supported without rf-spoiling."},
    {"Row26SWIPhaseImages",
     [](MrProt& p) {
       swiReady(p);
       p.reconstructionMode(2);
     },
     "SWI is not supported with phase image reconstruction."},
};

// Adds nothing to the GoogleTest base; it ties the table to the two tests below. With 26 rows and
// two tests this gives 52 test runs.
class KespPrepCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(KespPrepCheck, PlainPreparationPrintsTheMessageAndFails) {
  const CheckCase& c = GetParam();
  EntryPointSession s;
  c.change(s.prot);
  // A seed that differs from the 0 expected at the end. Without it the last check could not tell a
  // value written by the failure exit from one that was there before.
  s.expo.setNegativeFillTime(-1);
  // Starts at a value other than kSeqError, so the comparison below cannot succeed unless the
  // preparation's status arrives here.
  NLS_STATUS status = 0;
  const std::string out = s.prepOutput(0, status);
  EXPECT_EQ(status, kSeqError);
  // The full output is compared, including the blank before the line end. Row06, for example, must
  // print exactly "fSEQPrep Error from No real part reconstruction without inversion pulse."
  // followed by a blank and a newline; a second message would fail the row.
  if (c.message != nullptr)
    EXPECT_EQ(out, std::string("fSEQPrep Error from ") + c.message + " \n");
  else
    EXPECT_EQ(out, "");
  // The failure exit hands the (absent) negative fill time to the export record.
  EXPECT_EQ(s.expo.getNegativeFillTime(), 0);
}

TEST_P(KespPrepCheck, BinarySearchFailsSilently) {
  const CheckCase& c = GetParam();
  EntryPointSession s;
  c.change(s.prot);
  NLS_STATUS status = 0;
  // The rows are the same as in the plain test and so is the status. Only the text must vanish,
  // also for rows that carry a message.
  const std::string out = s.prepOutput(kBinarySearch, status);
  EXPECT_EQ(status, kSeqError);
  EXPECT_EQ(out, "");
}

// The lambda replaces the running index in the test name, giving for instance
// Rows/KespPrepCheck.BinarySearchFailsSilently/Row01VeltraContrasts.
INSTANTIATE_TEST_SUITE_P(Rows, KespPrepCheck, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// The same protocols pass the checks once the offending value is taken back (the default
// protocol prepares).
TEST(KespPrepChecks, DefaultProtocolPasses) {
  EntryPointSession s;
  NLS_STATUS status = 0;
  const std::string out = s.prepOutput(0, status);
  EXPECT_FALSE(mrfw::isFailure(status)) << std::hex << status;
  EXPECT_EQ(out, "");
}

// Under respiratory triggering an interleaved segmented protocol passes the segmentation checks.
TEST(KespPrepChecks, RespiratoryInterleavedSegmentsPassTheChecks) {
  EntryPointSession s;
  // Triggering and interleaved order together are the combination that Row09 and Row10 each miss
  // by one setting.
  respiratoryTriggering(s.prot);
  interleaved(s.prot);
  s.prot.fastImaging().segments(2);
  // A wide window keeps the scan window check, tested at the end of this file with a value of 50,
  // from ending the preparation.
  s.prot.physiology().scanWindow(SEQ::SIGNAL_RESPIRATION, 100000);
  NLS_STATUS status = 0;
  const std::string out = s.prepOutput(0, status);
  // Only the segmentation messages are ruled out. The status is not asserted, so this test says
  // nothing about whether the protocol prepares completely.
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("Segmentation is only allowed")));
}

// Protocols the sequence cannot form its counts for fail with the general error and a trace in
// a plain preparation, without an operator message, and never crash.
struct SilentCase {
  const char* name;
  std::function<void(MrProt&)> change;
  // Searched as a part of the collected trace, so other traced texts may surround it.
  const char* trace;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

// The numbers in the first two texts are the numeric values of the enumerators set in those rows.
// The rows with "Error at " only require that an error location was traced, not which one.
const SilentCase kSilentCases[] = {
    {"UnknownMultiSliceMode", [](MrProt& p) { p.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT); },
     "fSEQPrep: Unknown sequence multi slice mode = 4  "},
    {"UnknownDimension", [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_1); },
     "fSEQPrep: Unknown sequence dimension = 1  "},
    {"MoveDuringScanWithSegments",
     [](MrProt& p) {
       p.MDS().mode(4);
       // One slice avoids the refusal of the next row, so the segments are the cause of the
       // failure.
       p.MDS().slices(1);
       p.fastImaging().segments(2);
     },
     "Error at "},
    {"MoveDuringScanWithoutSlices",
     [](MrProt& p) {
       p.MDS().mode(4);
       p.MDS().slices(0);
     },
     "Error at "},
    {"NoSlices", [](MrProt& p) { p.sliceSeries().size(0); }, "Error at "},
    {"NoConcatenation", [](MrProt& p) { p.concatenations(0); }, "Error at "},
    {"DixonWithOneContrast", [](MrProt& p) { p.dixon(2); }, "Error at "},
};

class KespPrepSilent : public testing::TestWithParam<SilentCase> {};

TEST_P(KespPrepSilent, FailsWithTraceOnly) {
  const SilentCase& c = GetParam();
  EntryPointSession s;
  c.change(s.prot);
  mrfw::trace::setEcho(false);
  // Has to exist before the preparation starts and until traced() has read it, since it collects
  // what is traced in between.
  mrfw::trace::Capture capture;
  NLS_STATUS status = 0;
  const std::string out = s.prepOutput(0, status);
  EXPECT_EQ(status, kSeqError);
  // Together with the trace check below this separates the two channels: the operator sees
  // nothing, while the trace names the cause.
  EXPECT_EQ(out, "");
  EXPECT_THAT(traced(capture), testing::HasSubstr(c.trace));
}

INSTANTIATE_TEST_SUITE_P(Protocols, KespPrepSilent, testing::ValuesIn(kSilentCases),
                         [](const testing::TestParamInfo<SilentCase>& i) { return std::string(i.param.name); });

// Dixon in move-during-scan mode takes an opposed-phase TE[0] and an in-phase TE[1] only (odd and
// even multiples of the fat-water half period h, to within the 10 us TE increment); other echo
// times are refused with the message, without it during the binary search.
TEST(KespPrepChecks, DixonEchoTimesAreOpposedAndInPhase) {
  struct Row {
    double te0_h, te1_h; // in half periods
    long shift_us;       // added to TE[0]
    bool prepares;
  };
  // Accepted are 3h/6h, 5h/8h and 3h + 5 us, which is inside the 10 us tolerance. Refused are 3h +
  // 20 us, an even multiple for TE[0], an odd multiple for TE[1], and a TE[0] halfway between two
  // multiples.
  const Row rows[] = {{3, 6, 0, true},   {5, 8, 0, true},   {3, 6, 5, true},   {3, 6, 20, false},
                      {2, 6, 0, false},  {3, 5, 0, false},  {4.5, 9, 0, false}};
  for (const Row& r : rows) {
    EntryPointSession s;
    // Half the period of the fat-water frequency difference in us, taking a shift of 3.3 ppm. At 3
    // T with about 42.58 MHz/T the difference is near 421.5 Hz, so h is about 1186 us and the pair
    // 3h/6h is about 3559/7117 us.
    const double h = 500000.0 / (3.3e-6 * MeasNucleus("1H").getLarmorConstHz() * mrfw::cfg::system().b0_T);
    sequential(s.prot);
    s.prot.MDS().mode(4);
    s.prot.MDS().slices(3);
    s.prot.MDS().segments(1);
    s.prot.dixon(2);
    // Dixon with a single contrast is refused before any echo time matters (DixonWithOneContrast
    // above).
    s.prot.contrasts(2);
    s.prot.tr()[0] = 100000;
    // Rounding to whole microseconds shifts the time by at most 0.5 us, far less than the
    // tolerance under test.
    s.prot.te()[0] = std::lround(r.te0_h * h) + r.shift_us;
    s.prot.te()[1] = std::lround(r.te1_h * h);
    // Adds the echo times of the current row to any failure reported in this pass of the loop.
    SCOPED_TRACE(testing::Message() << "TE " << s.prot.te()[0] << ", " << s.prot.te()[1]);
    mrfw::trace::setEcho(false);
    {
      // Lives in its own block so that it ends before the second capture begins; the binary search
      // check must not see the texts of the plain run.
      mrfw::trace::Capture capture;
      const NLS_STATUS status = s.prep();
      if (r.prepares) {
        EXPECT_FALSE(mrfw::isFailure(status)) << std::hex << status << traced(capture);
        // Accepted rows are finished here; the silent binary search run below applies to refused
        // echo times only.
        continue;
      }
      EXPECT_EQ(status, kSeqError);
      // The text is cut before the half period, which depends on the configured field strength.
      EXPECT_THAT(traced(capture),
                  testing::HasSubstr("fSEQPrep: Dixon needs TE[0] opposed-phase and TE[1] in-phase, an odd and an "
                                     "even multiple of "));
    }
    mrfw::trace::Capture capture;
    EXPECT_EQ(s.prep(kBinarySearch), kSeqError);
    EXPECT_THAT(traced(capture), testing::Not(testing::HasSubstr("Dixon")));
  }
}

// Quick fat saturation with an unknown fat-saturation mode.
TEST(KespPrepChecks, UnknownFatSatModeIsTraced) {
  EntryPointSession s;
  s.prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
  s.prot.preparationPulses().fatSatMode(3);
  mrfw::trace::setEcho(false);
  mrfw::trace::Capture capture;
  EXPECT_EQ(s.prep(), kSeqError);
  EXPECT_THAT(traced(capture), testing::HasSubstr("fSEQPrep: Unknown fat sat mode = 3  "));
}

// Respiratory triggering with a scan window shorter than trigger delay plus the acquisition
// window returns the general error without a message.
TEST(KespPrepChecks, ShortRespiratoryScanWindowFailsSilently) {
  EntryPointSession s;
  respiratoryTriggering(s.prot);
  // Sequential order would be refused with a message (Row09), and the output must be empty here.
  interleaved(s.prot);
  s.prot.physiology().scanWindow(SEQ::SIGNAL_RESPIRATION, 50); // 50 ms < one TR of 100 ms
  NLS_STATUS status = 0;
  const std::string out = s.prepOutput(0, status);
  EXPECT_EQ(status, kSeqError);
  EXPECT_EQ(out, "");
}

} // namespace
