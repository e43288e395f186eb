// The second gradient-echo kernel class: refusals of the timing calculation, preparation and run,
// data-header labels and the parameter dumps under the debug masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Kernel2Fixture.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

using kesp2test::Case;
using kesp2test::Kernel;
using kesp2test::Rig;
using mrfw::rt::ScopedRecorder;

namespace {

// The array size of this build. N - 1 is the last valid contrast index, and N and N + 1 serve
// below as the first values beyond it.
constexpr long N = Kernel::kMaxContrasts;
// The status a kernel stores for a refused setting. In the traces the same number appears in
// lower-case hex behind "_NLS_0x", so the two spellings have to change together.
constexpr NLS_STATUS kSeqError = 0xEE14000Du;
constexpr NLS_STATUS kNegativeTEFill = 0xEE14000Bu;
// Context value that makes the limits object report a binary search; the tests use 0 for a call
// outside of it.
constexpr uint32_t kBinarySearch = 0x1;

// Joins the texts of both sinks, with those of MrTrace first. The result therefore does not show
// the order in which texts of different sinks were written, and callers may test it for presence
// or count but not for sequence.
std::vector<std::string> tracedTexts(const mrfw::trace::Capture& cap) {
  std::vector<std::string> out = cap.texts(mrfw::trace::Sink::MrTrace);
  for (const auto& t : cap.texts(mrfw::trace::Sink::TracePut)) out.push_back(t);
  return out;
}

// Substring match, for messages that stand behind a method name or in front of further text. Use
// tracedLine where the exact format matters.
bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  for (const auto& t : tracedTexts(cap))
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// Whole-text match: prefix, column padding, trailing blanks and newline all have to agree, so a
// change of a dump's format shows up here.
bool tracedLine(const mrfw::trace::Capture& cap, const std::string& line) {
  const auto t = tracedTexts(cap);
  return std::find(t.begin(), t.end(), line) != t.end();
}

// A kernel whose constructor could not allocate its arrays.
class KernelWithoutMemory : public Kernel {
public:
  // The base constructor has run by now, so clearing the flag afterwards is what makes the kernel
  // take itself for one without arrays.
  KernelWithoutMemory() { m_bMemoryAllocated = false; }
};

// One refusal: the protocol builds the rig, setup then brings the kernel into the refused state.
// The message is written without its ":_NLS_" tail, which the loop appends. tracedInSearch is
// false for a check that stays silent in the binary search. Since setup is a plain function
// pointer, its lambdas cannot capture anything.
struct SettingCase {
  const char* name;
  Case protocol;
  void (*setup)(Rig&, Kernel&);
  const char* message;
  NLS_STATUS code;
  bool tracedInSearch;
};

// Lets a table row name just the fields that differ from the default case.
Case with(void (*f)(Case&)) {
  Case c;
  f(c);
  return c;
}

// Each refusal of calculateTiming stores its code and traces its message (outside and, unless the
// check says otherwise, inside the host's binary search); prep then refuses as well.
TEST(Kernel2Checks, CalculationRefusesEachInvalidSetting) {
  mrfw::trace::setEcho(false);
  const SettingCase table[] = {
      {"no excitation pulse", Case{}, [](Rig&, Kernel&) {}, "No valid rf-pulse defined.\n", kSeqError,
       true},
      {"Tovasic pre-scan without a pre-pulse", Case{},
       [](Rig& s, Kernel& k) {
         // The one-argument setter supplies no pre-pulse, so the check for an excitation pulse
         // passes and the one for the pre-pulse has to refuse.
         k.setbPrepareTovasicPreScan(true);
         k.setRFPulseForExcitation(&s.rf);
       },
       "No valid pre rf-pulse defined for Tovasic.\n", kSeqError, true},
      {"3D with flow compensation on all axes", with([](Case& c) { c.dimension = 4; c.flowComp = 2; }),
       [](Rig& s, Kernel& k) { s.configure(k); },
       "Flow compensation in slice direction supported for 3D imaging. \n", kSeqError, false},
      {"3D with slice flow compensation", with([](Case& c) { c.dimension = 4; c.flowComp = 8; }),
       [](Rig& s, Kernel& k) { s.configure(k); },
       "Flow compensation in slice direction supported for 3D imaging. \n", kSeqError, false},
      {"balanced slice axis with a spoiler", Case{},
       [](Rig& s, Kernel& k) {
         // configure comes first and leaves a complete kernel, so that the two settings after it
         // are the cause of the refusal: a balanced axis may carry no net moment, and 1.0 asks for
         // one.
         s.configure(k);
         k.setbBalancedGradMomentSliceSelect(true);
         k.setdRelSSDephasingMoment(1.0);
       },
       "Slice select axis: No spoiler possible in case of a balanced gradient scheme. \n", kSeqError,
       true},
      {"no rewinder with a slice spoiler", Case{},
       [](Rig& s, Kernel& k) {
         s.configure(k);
         k.setbUseRewinder(false);
         k.setdRelSSDephasingMoment(0.5);
       },
       "Slice select axis: No spoiler possible if gradient pulse has been switched off.\n", kSeqError,
       true},
      {"symmetric rewinder with the default windows 0.0", Case{},
       [](Rig& s, Kernel& k) {
         // configure is left out on purpose: the pulse is set, but the relative windows keep the
         // 0.0 of a new kernel, which does not count as a symmetric window.
         k.setRFPulseForExcitation(&s.rf);
         k.seteReadOutGradType(Symmetric_Rewinder);
       },
       "Error: No symmetric ADC timing.\n", kSeqError, true},
      {"symmetric rewinder with an asymmetric echo", with([](Case& c) { c.asym = 0.4; }),
       [](Rig& s, Kernel& k) {
         s.configure(k);
         // Has to follow configure, which writes the case's own gradient type and would put
         // Spoiler back. The same order holds for the rows with an unknown excitation mode or
         // gradient type.
         k.seteReadOutGradType(Symmetric_Rewinder);
       },
       "Error: No symmetric ADC timing.\n", kSeqError, true},
      {"three contrasts", with([](Case& c) { c.contrasts = 3; }),
       [](Rig& s, Kernel& k) { s.configure(k); }, "Number of contrasts to large\n", kSeqError, true},
      {"more contrasts than the build holds", with([](Case& c) { c.contrasts = N + 1; }),
       [](Rig& s, Kernel& k) { s.configure(k); }, "Number of contrasts to large\n", kSeqError, true},
      {"no contrast", with([](Case& c) { c.contrasts = 0; }),
       [](Rig& s, Kernel& k) { s.configure(k); }, "Number of contrasts below one.\n", kSeqError, true},
      {"negative polarity with phase stabilisation",
       with([](Case& c) {
         c.phaseStab = true;
         c.polarity = ReadOutPolarityNegative;
       }),
       [](Rig& s, Kernel& k) { s.configure(k); },
       "Phase stabilization does not support negative readout polarity\n", kSeqError, true},
      {"water-excitation mode 6", Case{},
       [](Rig& s, Kernel& k) {
         s.configure(k);
         // The cast brings in a value that the kernel's selection does not know, so its fallback
         // branch has to refuse instead of using some default mode.
         k.seteWEMode(static_cast<WEMode>(6));
       },
       "Unknown water excitation mode.", kSeqError, true},
      {"unknown readout gradient type", Case{},
       [](Rig& s, Kernel& k) {
         s.configure(k);
         k.seteReadOutGradType(static_cast<ROGradientType>(4));
       },
       "Unknown read out gradient type.", kSeqError, true},
  };
  // Gradient tables or lobes that cannot be sized (no amplitude allowed on their entry).
  struct GradCase {
    // One gradient that cannot be sized. entry is the index given to setMaxMagnitudes, and
    // flowComp selects a protocol in which the gradient is needed. The traced text is longer
    // outside the binary search, hence two expected strings.
    const char* name;
    long flowComp;
    long entry;
    const char* inTrace;
    const char* inSearchTrace;
    NLS_STATUS code;
  };
  // The two tables pass on the code of the failed gradient calculation, while the flow-compensated
  // prephaser reports the kernel's own error; this is why the code is a column. For the tables the
  // short text is the tail of the long one, so the substring match accepts either form in the
  // search.
  const GradCase gradTable[] = {
      {"phase table", 1, 2, "SeqBuildBlockKESPKernel::calculatePEGradientTables fGSLGetShortestTabTiming for PE:_NLS_0xe8250006",
       "fGSLGetShortestTabTiming for PE:_NLS_0xe8250006", 0xE8250006u},
      {"partition table", 1, 3, "SeqBuildBlockKESPKernel::calculate3DGradientTables fGSLGetShortestTabTiming for 3D:_NLS_0xe8250006",
       "fGSLGetShortestTabTiming for 3D:_NLS_0xe8250006", 0xE8250006u},
      {"flow-compensated read prephaser", 4, 5,
       "SeqBuildBlockKESPKernel::calculateROP Error in calculation of flow compensation (read out). \n:_NLS_0xee14000d",
       "SeqBuildBlockKESPKernel::calculateROP _NLS_0xee14000d", kSeqError},
  };
  for (const auto& g : gradTable) {
    for (uint32_t context : {0u, kBinarySearch}) {
      SCOPED_TRACE(std::string(g.name) + (context ? ", binary search" : ""));
      Case c;
      c.flowComp = g.flowComp;
      Rig s(c);
      s.lim.mrfw_setContext(context);
      Kernel kernel;
      // Configuring must succeed, otherwise the refusal below could come from the setup and not
      // from the missing amplitude.
      ASSERT_TRUE(s.configure(kernel));
      // All three values are zero, so the entry allows no amplitude whichever of them the kernel
      // reads.
      const double adNone[3] = {0.0, 0.0, 0.0};
      kernel.setMaxMagnitudes(adNone, g.entry);
      // 100 ms lies far above the minimum TE, which rules out a negative fill as the reason for
      // the refusal.
      s.prot.te()[0] = 100000;
      // Declared after the setup, so that the texts belong to the calculation under test.
      mrfw::trace::Capture cap;
      EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
      EXPECT_EQ(kernel.getNLSStatus(), g.code);
      EXPECT_TRUE(traced(cap, context ? g.inSearchTrace : g.inTrace));
    }
  }

  for (const auto& e : table) {
    // Both contexts run with a fresh rig and kernel, so no status or stored pulse carries over
    // from the first pass to the second.
    for (uint32_t context : {0u, kBinarySearch}) {
      SCOPED_TRACE(std::string(e.name) + (context ? ", binary search" : ""));
      Rig s(e.protocol);
      s.lim.mrfw_setContext(context);
      Kernel kernel;
      e.setup(s, kernel);
      // Gives rising echo times to more contrasts than any row asks for: 100000, 200000, 300000
      // and so on. A row with three or N + 1 contrasts is then refused for its count and not for a
      // missing or unordered TE.
      for (long i = 0; i < 128; ++i) s.prot.te()[i] = 100000 * (i + 1);
      mrfw::trace::Capture cap;
      EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
      EXPECT_EQ(kernel.getNLSStatus(), e.code);
      EXPECT_FALSE(kernel.isCalculated());
      // Equality also proves the silence. Outside the search the right side is true for each row;
      // inside it follows the flag, so for the two 3D rows the message must be absent.
      EXPECT_EQ(traced(cap, std::string(e.message) + ":_NLS_0xee14000d"), !context || e.tracedInSearch);
      // The failed calculation left isCalculated false, and prep refuses on that ground without
      // looking for the invalid setting again.
      EXPECT_FALSE(kernel.prep(&s.prot, &s.lim, &s.expo));
      EXPECT_EQ(kernel.getNLSStatus(), kSeqError);
    }
  }
  // A kernel without its arrays refuses every calculation and every run.
  Rig s(Case{});
  KernelWithoutMemory kernel;
  // The result is not asserted: without arrays the kernel cannot store the windows.
  // setadRelCenterCol, for one, then writes nothing and counts an index fault.
  s.configure(kernel);
  s.prot.te()[0] = 100000;
  mrfw::trace::Capture cap;
  EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  EXPECT_TRUE(traced(cap, "Can't allocate dynamic memory in SBBKESPKernel\n:_NLS_0xee14000d"));
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  // The run has to refuse before it opens a block; the recorder shows this by having neither a
  // finished nor an open one.
  EXPECT_FALSE(s.runOnce(kernel, 0, 0));
  EXPECT_EQ(rec->totals().blocks, 0);
  EXPECT_FALSE(rec->isOpen());
}

// A TE below the minimum is a negative fill: 0xEE14000B, traced outside the binary search unless
// traces are suppressed; for the second contrast traced outside the binary search always.
TEST(Kernel2Checks, NegativeTEFillInAndOutsideBinarySearch) {
  mrfw::trace::setEcho(false);
  // contrast is the index of the TE that is lowered. traced is the expected outcome for the given
  // context and suppression.
  struct Row {
    long contrast;
    uint32_t context;
    bool suppress;
    bool traced;
  };
  const Row rows[] = {{0, 0, false, true},           {0, kBinarySearch, false, false},
                      {0, 0, true, false},           {1, 0, false, true},
                      {1, 0, true, true},            {1, kBinarySearch, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE("contrast " + std::to_string(r.contrast) + ", context " + std::to_string(r.context) +
                 (r.suppress ? ", suppressed" : ""));
    Case c;
    // Two contrasts in all rows, so that lowering either TE leaves the rest of the protocol the
    // same.
    c.contrasts = 2;
    Rig s(c);
    Kernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    // The starting point is a calculation that succeeds outside the search and with traces on.
    // Context and suppression are set after it and affect just the refusal.
    ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
    kernel.setbSuppressTraces(r.suppress);
    s.lim.mrfw_setContext(r.context);
    // Both TEs stand exactly at their minimum, so one raster step less is enough to make the fill
    // of this contrast negative.
    s.prot.te()[r.contrast] -= 10;
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), kNegativeTEFill);
    EXPECT_EQ(traced(cap, "Negative TE fill time:_NLS_0xee14000b"), r.traced);
    // Without the check the same protocol calculates.
    kernel.setbPerformNegativeTEFillCheck(false);
    EXPECT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  }
}

// TE above the minimum: the pair of fills lies on the 10 us raster (rounded down) and the TE that
// plays is reported; the minimum TR grows by the pair.
TEST(Kernel2Checks, TEFillsStayOnTheRaster) {
  mrfw::trace::setEcho(false);
  // extra is added to the minimum TE, fill is one half of the resulting pair. The sum of the pair
  // is what must lie on the raster: 35 is rounded down to 30, giving two fills of 15, while 19
  // becomes 10 and gives two of 5. A single fill may thus be an odd multiple of 5.
  const struct {
    long extra;
    long fill;
  } rows[] = {{0, 0}, {10, 5}, {15, 5}, {19, 5}, {20, 10}, {35, 15}};
  Rig s(Case{});
  Kernel kernel;
  ASSERT_TRUE(s.configure(kernel));
  ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
  // Taken with zero fill, both minima serve as the base for all rows. They are copied before the
  // loop because the later calculations change the kernel's own minimum TR.
  const long lTEMin = kernel.getalTEMin()[0];
  const long lTRMin = kernel.getlTRMin();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.extra);
    s.prot.te()[0] = lTEMin + r.extra;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getalTEFill()[0], r.fill);
    // The reported TE is the one that plays, not the one requested: with 19 us extra it is the
    // minimum plus 10.
    EXPECT_EQ(kernel.getlRealisedTE(0), lTEMin + 2 * r.fill);
    EXPECT_EQ(kernel.getlTRMin(), lTRMin + 2 * r.fill);
    // The new fills must pass through prep before the run. The played block then has to be free of
    // findings for the rounded values as well.
    ASSERT_TRUE(kernel.prep(&s.prot, &s.lim, &s.expo));
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(s.runOnce(kernel, 32, 0));
    EXPECT_EQ(rec.lastRun().block(0).findings(), 0u);
  }
}

// Setters of the excitation pulse refuse and trace what a kernel cannot use; a refused pre-pulse
// keeps the excitation pulse as it was.
TEST(Kernel2Checks, ExcitationPulseRefusals) {
  mrfw::trace::setEcho(false);
  Rig s(Case{});
  Kernel kernel;
  // Of excitation type but never prepared, so it gets past the type check and fails at the next
  // one.
  sRF_PULSE_SINC unprepared("unprepared");
  unprepared.setTypeExcitation();
  // This pulse is not prepared either, yet its rows expect the message about the type. The order
  // of the checks is therefore fixed: null, type, preparation.
  sRF_PULSE_SINC refocusing("refocusing");
  refocusing.setTypeRefocussing();
  // twoPulses selects the overload. It cannot be derived from pre, because a null pre-pulse is
  // itself one of the refused inputs of the two-pulse setter.
  const struct {
    sRF_PULSE* exc;
    sRF_PULSE* pre;
    bool twoPulses;
    const char* message;
  } rows[] = {
      {nullptr, nullptr, false, "pSRF == NULL"},
      {&refocusing, nullptr, false, "pSRF->isTypeExcitation() == false"},
      {&unprepared, nullptr, false, "pSRF->isPrepared()==false"},
      {nullptr, nullptr, true, "pSRF_Exc == NULL"},
      {&refocusing, nullptr, true, "pSRF_Exc->isTypeExcitation() == false"},
      {&unprepared, nullptr, true, "pSRF_Exc->isPrepared()==false"},
      {&s.rf, nullptr, true, "pSRF_Pre == NULL"},
      {&s.rf, &refocusing, true, "pSRF_Pre->isTypeExcitation() == false"},
      {&s.rf, &unprepared, true, "pSRF_Pre->isPrepared()==false"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    mrfw::trace::Capture cap;
    // One kernel goes through all rows, so a pulse kept by mistake in any of them would show up in
    // the calculation after the loop.
    EXPECT_FALSE(r.twoPulses ? kernel.setRFPulseForExcitation(r.exc, r.pre)
                             : kernel.setRFPulseForExcitation(r.exc));
    EXPECT_EQ(kernel.getNLSStatus(), kSeqError);
    // The text names the setter in front of the failed condition; both overloads trace under the
    // same method name.
    EXPECT_TRUE(traced(cap, std::string("SeqBuildBlockKESPKernel::setRFPulseForExcitation ") +
                                r.message + ":_NLS_0xee14000d"));
  }
  // Nothing was stored: the calculation still has no pulse.
  s.prot.te()[0] = 100000;
  EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  mrfw::trace::Capture cap;
  // Updating the gradient performance needs the stored pulse too. It has to refuse with a trace
  // when there is none.
  EXPECT_FALSE(kernel.updateGradPerf(SEQ::GRAD_NORMAL));
  EXPECT_TRUE(traced(cap, "m_pRF_WE == NULL"));
  // A refused setter after a successful calculation leaves the kernel to be calculated again.
  ASSERT_TRUE(s.prepare(kernel));
  // prepare has stored the valid pulse and finished the timing, so this refusal is seen to act on
  // a kernel that was ready to run.
  EXPECT_FALSE(kernel.setRFPulseForExcitation(&unprepared));
  EXPECT_FALSE(kernel.isCalculated());
  EXPECT_FALSE(kernel.prep(&s.prot, &s.lim, &s.expo));
}

// A new kernel refuses prep with the same code in both contexts; the binary search suppresses only
// the text. A caller inside the search must therefore go by the return value and the status.
TEST(Kernel2Checks, PrepNeedsTheCalculation) {
  mrfw::trace::setEcho(false);
  for (uint32_t context : {0u, kBinarySearch}) {
    Rig s(Case{});
    s.lim.mrfw_setContext(context);
    Kernel kernel;
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.prep(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), kSeqError);
    EXPECT_EQ(traced(cap, "Kernel timing has not been calculated, yet.\n"), context == 0);
  }
}

// Fixes the state a kernel has before any setter and the rule for contrast indices: reads outside
// the arrays give zero, writes are dropped, and either one raises the fault counter by one.
TEST(Kernel2Config, NewKernelDefaultsAndContrastIndex) {
  Kernel kernel;
  EXPECT_EQ(kernel.geteWEMode(), WEMode_121_180);
  EXPECT_FALSE(kernel.isCalculated());
  EXPECT_EQ(kernel.getlOverTime(), 0);
  EXPECT_TRUE(kernel.getbPerformNegativeTEFillCheck());
  EXPECT_STREQ(kernel.getIdent(), "SBBKernel");
  // The last element is looked at, so the name is known to reach the end of the array and not just
  // its first readout.
  EXPECT_STREQ(kernel.sP_RO()[N - 1].getIdent(), "PulRO");
  for (long k = 0; k < N; ++k) {
    EXPECT_EQ(kernel.getadRelWinAsymCol(k), 0.0);
    EXPECT_EQ(kernel.getadRelCenterCol(k), 0.0);
  }
  // An index outside the arrays is ignored and counted.
  const int64_t lBefore = mrfw::faultCount(mrfw::Fault::IndexOutOfRange);
  // One index below the arrays, the first one past them and one further out.
  for (long k : {-1L, N, N + 7}) {
    kernel.setadRelWinWidthCol(k, 0.5);
    kernel.setadRelWinAsymCol(k, 0.5);
    kernel.setadRelCenterCol(k, 0.5);
    EXPECT_EQ(kernel.getadRelWinAsymCol(k), 0.0);
    EXPECT_EQ(kernel.getadRelCenterCol(k), 0.0);
    EXPECT_EQ(kernel.getADCZeroBefore(k), 0);
    EXPECT_EQ(kernel.getADCZeroAfter(k), 0);
  }
  // Three indices times seven calls, three setters and four getters, make 21 faults. A call added
  // to the loop changes the factor 7.
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange) - lBefore, 3 * 7);
  // The last valid index must still store its value, which guards the bound against being one too
  // small.
  kernel.setadRelCenterCol(N - 1, 0.25);
  EXPECT_EQ(kernel.getadRelCenterCol(N - 1), 0.25);
  KernelWithoutMemory noArrays;
  EXPECT_EQ(noArrays.getadRelCenterCol(0), 0.0);
  noArrays.setadRelCenterCol(0, 0.5);
  // Index 0 would be valid, but without arrays the getter and the setter count one fault each: 21
  // + 2 = 23.
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange) - lBefore, 3 * 7 + 2);
}

// Data-header labels of a two-contrast kernel: last-scan flags move to the second readout,
// reflect flags follow the polarity, counters, centres and cut-offs.
TEST(Kernel2Run, LabelsTheHeadersOfBothContrasts) {
  mrfw::trace::setEcho(false);
  for (ReadOutPolarity ePol : {ReadOutPolarityPositive, ReadOutPolarityNegative}) {
    SCOPED_TRACE(ePol);
    Case c;
    c.contrasts = 2;
    c.polarity = ePol;
    Rig s(c);
    Kernel kernel;
    ASSERT_TRUE(s.prepare(kernel));
    // Both flags are put on the kernel's ADC as a sequence would do it, without regard to the
    // number of contrasts. The kernel itself has to hold them back from the first readout, or the
    // scan would be reported as complete one echo too early.
    kernel.ADC()->Mdh().addToEvalInfoMask(MDH_LASTSCANINCONCAT);
    kernel.ADC()->Mdh().addToEvalInfoMask(MDH_LASTSCANINMEAS);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(s.runOnce(kernel, 40, 0));
    const auto adcs = kesp2test::sortedReadouts(rec.lastRun());
    ASSERT_EQ(adcs.size(), 2u);
    for (long k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      // The word with the evaluation flags. The shift binds tighter than the mask, so each
      // expression below picks out a single bit.
      const uint32_t flags = adcs[k].word32(8);
      EXPECT_EQ((flags >> 8 & 1u) != 0, k == 1);  // last scan in concatenation
      EXPECT_EQ((flags >> 11 & 1u) != 0, k == 1); // last scan in measurement
      EXPECT_NE(flags >> 3 & 1u, 0u);             // online
      // The two readouts run in opposite directions. With positive polarity the first is not
      // reflected and the second is; with negative polarity it is the other way round, since the
      // comparison with false inverts k == 1.
      EXPECT_EQ((flags >> 24 & 1u) != 0, (k == 1) == (ePol == ReadOutPolarityPositive)); // reflect
      EXPECT_EQ(adcs[k].word16(40), k);            // echo counter
      EXPECT_EQ(adcs[k].word16(32), 40);           // line counter
      EXPECT_EQ(adcs[k].word16(38), 0);            // partition counter
      // The middle of 256 columns, as the default window is full and its echo lies at one half.
      EXPECT_EQ(adcs[k].word16(64), 128);          // k-space centre column
      EXPECT_EQ(adcs[k].word16(60), 0);            // no zero-filled lead
      EXPECT_EQ(adcs[k].word16(62), 1);            // no zero-filled tail: 1
      EXPECT_EQ(adcs[k].word16(76), kesp2test::kCentreLine);
      EXPECT_EQ(adcs[k].word16(78), 0);
    }
  }
}

// Cut-offs count the zero-filled samples before and after the acquired window (the tail plus one);
// a tail of zero padding adds the 10 us after the last ADC.
TEST(Kernel2Run, CutOffsCountTheZeroFilledSamples) {
  mrfw::trace::setEcho(false);
  // The readout has 256 samples, and a width of 0.75 acquires 192 of them. The echo stays at
  // sample 128. With asym 1/3 it lies 64 samples into the window, which then covers 64 to 256: 64
  // missing in front, none behind. With asym 0.5 it lies 96 samples in, the window covers 32 to
  // 224, and 32 are missing on either side.
  const struct {
    double width, asym, centre;
    // Header values: pre is the plain count of samples in front, post is the count behind plus
    // one, so a full window reads 0 and 1.
    uint16_t pre, post;
  } rows[] = {{1.0, 0.5, 0.5, 0, 1}, {0.75, 1.0 / 3.0, 0.5, 64, 1}, {0.75, 0.5, 0.5, 32, 33}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pre);
    Case c;
    c.width = r.width;
    c.asym = r.asym;
    c.centre = r.centre;
    Rig s(c);
    Kernel kernel;
    ASSERT_TRUE(s.prepare(kernel));
    // The kernel reports times and the header reports samples, at 15 us a sample: 64 samples give
    // 960 us. For the tail the extra one is taken off first, so 33 becomes 32 samples or 480 us.
    EXPECT_EQ(kernel.getADCZeroBefore(0), r.pre * 15);
    EXPECT_EQ(kernel.getADCZeroAfter(0), (r.post - 1) * 15);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(s.runOnce(kernel, 10, 0));
    const auto run = rec.lastRun();
    EXPECT_EQ(run.block(0).findings(), 0u);
    const auto adcs = run.readouts();
    ASSERT_EQ(adcs.size(), 1u);
    EXPECT_EQ(adcs[0].word16(60), r.pre);
    EXPECT_EQ(adcs[0].word16(62), r.post);
  }
}

// With phase stabilisation: the TE words, the second readout without the FFT flags, the
// phase-stabilisation readout last with the kernel's last-scan switches.
TEST(Kernel2Run, PhaseStabilisationLabels) {
  mrfw::trace::setEcho(false);
  Case c;
  c.contrasts = 2;
  c.phaseStab = true;
  Rig s(c);
  Kernel kernel;
  ASSERT_TRUE(s.prepare(kernel));
  // Both flags are set on the kernel's ADC before the run; they must reach the first readout and
  // be missing from the second.
  kernel.ADC()->Mdh().addToEvalInfoMask(MDH_PHASEFFT);
  kernel.ADC()->Mdh().addToEvalInfoMask(MDH_D3FFT);
  // Set through the kernel and not on the ADC's header, because the flag belongs to the
  // phase-stabilisation readout, which is the last one to play.
  kernel.setbLastScanInMeas(true);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(s.runOnce(kernel, 32, 0));
  const auto adcs = kesp2test::sortedReadouts(rec.lastRun());
  // Two imaging contrasts and the phase-stabilisation readout behind them.
  ASSERT_EQ(adcs.size(), 3u);
  EXPECT_EQ(rec.lastRun().block(0).findings(), 0u);
  // The protocol holds the minimum TEs that prepare wrote into it, so the header words are
  // compared with the values used for the timing.
  for (long k = 0; k < 2; ++k) EXPECT_EQ(adcs[k].word32(72), static_cast<uint32_t>(s.prot.te()[k]));
  EXPECT_NE(adcs[0].word32(8) >> 18 & 1u, 0u);
  EXPECT_NE(adcs[0].word32(8) >> 16 & 1u, 0u);
  EXPECT_EQ(adcs[1].word32(8) >> 18 & 1u, 0u);
  EXPECT_EQ(adcs[1].word32(8) >> 16 & 1u, 0u);
  EXPECT_NE(adcs[2].word32(8) >> 15 & 1u, 0u); // phase-stabilisation scan
  // The last-in-measurement bit is set here, and the last-in-concatenation bit checked next stays
  // clear: the two switches are independent and the test turned on just the first.
  EXPECT_NE(adcs[2].word32(8) >> 11 & 1u, 0u);
  EXPECT_EQ(adcs[2].word32(8) >> 8 & 1u, 0u);
}

// Kernels that cannot finish their block: the first failing step ends the run, the block is
// discarded and its code returned.
class KernelFailingShift : public Kernel {
public:
  // Fails without storing a status of its own, so the code seen afterwards must come from the
  // kernel's handling of a false return.
  bool runAdditionalTiming(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, long* plShift) override {
    *plShift = 0;
    return false;
  }
};
class KernelClosingItsBlock : public Kernel {
public:
  bool runAdditionalTiming(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, long* plShift) override {
    *plShift = 0;
    // Ends the block behind the kernel's back while the hook still reports success. The error has
    // to be noticed by a later real-time call.
    mrfw_fRTEBAbort(); // every later time point finds no open block
    return true;
  }
};

TEST(Kernel2Run, AFailureInsideTheBlockEndsTheRun) {
  mrfw::trace::setEcho(false);
  {
    // The hook is reached with the block already open, so a plain return would leave it open. The
    // counts below show that it was discarded once and never finished.
    Rig s(Case{});
    KernelFailingShift kernel;
    ASSERT_TRUE(s.prepare(kernel));
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    mrfw::trace::Capture cap;
    EXPECT_FALSE(s.runOnce(kernel, 32, 0));
    EXPECT_EQ(kernel.getNLSStatus(), kSeqError);
    EXPECT_TRUE(traced(cap, "SeqBuildBlockKESPKernel::runTiming Error during execution of "
                            "KESPKernel::runAdditionalTiming().:_NLS_0xee14000d"));
    EXPECT_FALSE(rec->isOpen());
    EXPECT_EQ(rec->totals().discardedBlocks, 1);
    EXPECT_EQ(rec->totals().blocks, 0);
  }
  {
    Rig s(Case{});
    KernelClosingItsBlock kernel;
    ASSERT_TRUE(s.prepare(kernel));
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    EXPECT_FALSE(s.runOnce(kernel, 32, 0));
    EXPECT_TRUE(mrfw::isFailure(kernel.getNLSStatus()));
    // Here the stored code is not kSeqError but the one returned by the real-time call that found
    // no open block.
    EXPECT_EQ(kernel.getNLSStatus(), 0xE8250030u);
    EXPECT_FALSE(rec->isOpen());
    EXPECT_EQ(rec->totals().blocks, 0);
    // The hook has already aborted the block, so the kernel's clean-up must cope with having
    // nothing left to discard.
    EXPECT_EQ(rec->totals().abandonedBlocks, 0);
  }
  {
    // A block the recorder refuses (a TR fill off the raster, strict checking): fRTEBFinish's code.
    Rig s(Case{});
    Kernel kernel;
    ASSERT_TRUE(s.prepare(kernel));
    // Set after prep, so calculation and preparation succeed and the 5 us first matter when the
    // block is closed. They lie off the 10 us raster.
    kernel.setlTRFill(5);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    rec->setStrict(true);
    mrfw::trace::Capture cap;
    EXPECT_FALSE(s.runOnce(kernel, 32, 0));
    EXPECT_EQ(kernel.getNLSStatus(), 0xE8250032u);
    EXPECT_TRUE(traced(cap, "SeqBuildBlockKESPKernel::runTiming : fRTEBFinish() [*0030*] returned "
                            "with an error : NLS_CODE : 0xe8250032"));
  }
}

// The wake-up and oscillator events, the TR fills at the end of the block and the reported
// duration and energy per request.
TEST(Kernel2Run, FillsSyncEventsAndTheReportedDurationPlay) {
  mrfw::trace::setEcho(false);
  Rig s(Case{});
  Kernel kernel;
  ASSERT_TRUE(s.configure(kernel));
  kernel.setbSendOscBit(true);
  kernel.setbSendWakeUpBit(true);
  // One second is far longer than the block. The value is given before the calculation, which has
  // to bring it down to the minimum TR.
  kernel.setlStartTimeWakeUp(1000000); // limited to the minimum TR
  ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
  // Both fills are set before prep, and the duration reported afterwards contains them: minimum TR
  // + 1000 + 500.
  kernel.setlTRFill(1000);
  kernel.setlTRFillEnd(500);
  ASSERT_TRUE(kernel.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(kernel.getDurationPerRequest(), kernel.getlTRMin() + 1500);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(s.runOnce(kernel, 32, 0));
  const auto block = rec.lastRun().block(0);
  EXPECT_EQ(block.findings(), 0u);
  // What prep promised is compared with what played. A fill that is counted but not played, or the
  // reverse, breaks this equality.
  EXPECT_EQ(block.duration_us(), kernel.getDurationPerRequest());
  EXPECT_NEAR(block.record().rfEnergy_Ws, kernel.getEnergyPerRequest(), 1e-12);
  EXPECT_GT(kernel.getEnergyPerRequest(), 0.0);
  // A time of -1 stands for an event that was not found. Neither expected value can be -1, so a
  // missing event fails the test.
  long lWake = -1;
  long lOsc = -1;
  for (const auto& e : block.events()) {
    if (e.kind != mrfw::rt::EventKind::Sync) continue;
    if (e.sync.kind == mrfw::rt::SyncKind::Wakeup) {
      lWake = e.time_us;
      EXPECT_EQ(e.sync.duration_us, 30);
    }
    if (e.sync.kind == mrfw::rt::SyncKind::Osc) lOsc = e.time_us;
  }
  EXPECT_EQ(lOsc, 0);
  // The wake-up plays at the end of the minimum TR, ahead of the 1500 us of fill time that close
  // the block.
  EXPECT_EQ(lWake, kernel.getlTRMin());
}

// Dumps: 0x80004 the imported parameters (and the banner of prep), 0x80008 the results with the
// axis that limits the prephase time marked, 0x80001 / 0x80002 entry and exit; nothing in the
// binary search.
TEST(Kernel2Dumps, FormatsUnderTheDebugMasks) {
  mrfw::trace::setEcho(false);
  // Every text of calculateTiming starts with this prefix. tracedLine compares whole texts, so it
  // has to be part of each expected line.
  const std::string C = "SeqBuildBlockKESPKernel::calculateTiming";
  const std::string rule = " * ------------------------------------------------------------------ *\n";
  {
    Rig s(Case{});
    Kernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    // The masks share the high bit and differ in the low ones; together they make 0x80007. The bit
    // of the results dump is not among them, which is why no "Exported Parameter" may appear.
    s.lim.mrfw_setDebugMask(0x80004 | 0x80001 | 0x80002);
    s.prot.te()[0] = 100000;
    mrfw::trace::Capture cap;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    ASSERT_TRUE(kernel.prep(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(tracedLine(cap, C + " running\n"));
    EXPECT_TRUE(tracedLine(cap, C + " finished\n"));
    EXPECT_TRUE(tracedLine(cap, C + rule));
    EXPECT_TRUE(tracedLine(cap, C + " *                  Imported Parameter                                *\n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_adRelWinWidthCol[0]     =    1.000000   "));
    // The blank behind the newline belongs to the text, like the uneven padding of its neighbours;
    // tidying these strings makes the match fail.
    EXPECT_TRUE(tracedLine(cap, C + " m_adRelCenterCol[0]       =    0.500000\n "));
    // Lines are printed relative to the centre line: 64 lines run from -32 to 31.
    EXPECT_TRUE(tracedLine(cap, C + " m_FirstLineToMeasure      =      -32 \n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_lLastLineToMeasure      =       31 \n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_bBalancedGradMomentSliceSelect = not balanced \n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_ReadOutGradType         = Spoiler \n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_pRF_Exc->getDuration()  =     2560 \n"));
    EXPECT_TRUE(tracedLine(cap, C + " MrProt->te()[0]           =   100000 [us]\n"));
    EXPECT_TRUE(tracedLine(cap, "SeqBuildBlockKESPKernel::prep Kernel was calculated.\n"));
    EXPECT_FALSE(traced(cap, "Exported Parameter"));
  }
  {
    // Results: the three time lines of exactly one prephasing axis are marked; rewinders,
    // readouts, the dephaser and the prephaser's amplitude never.
    Rig s(Case{});
    Kernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    s.lim.mrfw_setDebugMask(0x80008);
    s.prot.te()[0] = 100000;
    mrfw::trace::Capture cap;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_FALSE(traced(cap, "Imported Parameter"));
    EXPECT_TRUE(tracedLine(cap, C + " *                  Exported Parameter                                *\n"));
    // The minimum TR is not a constant of this test, so the expected line is built with the same
    // field width as the dump.
    char acTRMin[96];
    std::snprintf(acTRMin, sizeof(acTRMin), " m_lTRMin                       = %6ld [us]\n",
                  kernel.getlTRMin());
    EXPECT_TRUE(tracedLine(cap, C + acTRMin));
    long lMarked = 0;
    for (const auto& t : tracedTexts(cap)) {
      // A mark is a " *" at the end of the line. The frame and title lines of the banner end the
      // same way and are sorted out first, or they would be counted as marked results.
      if (t.find(" *\n") == std::string::npos || t.find("* --") != std::string::npos ||
          t.find("Parameter") != std::string::npos)
        continue;
      ++lMarked;
      // Names that may carry a mark: the partition table, the phase table, the read prephaser and
      // its first flow-compensation lobe. The pattern "m_sP_ROP.get" ends in a dot and a call so
      // that it does not also match other names with the same beginning.
      const bool bPrephaser = t.find("m_sTB_3D.") != std::string::npos ||
                              t.find("m_sTB_PE.") != std::string::npos ||
                              t.find("m_sP_ROP.get") != std::string::npos ||
                              t.find("m_sP_ROP_FC.") != std::string::npos;
      EXPECT_TRUE(bPrephaser) << t;
      EXPECT_EQ(t.find("m_sP_ROP.getAmplitude()"), std::string::npos) << t;
    }
    // Two axes marked at once would give six lines, which neither accepted count allows.
    EXPECT_TRUE(lMarked == 3 || lMarked == 7) << lMarked;
    EXPECT_TRUE(tracedLine(cap, C + " m_lADCZeroAfter[0]           =      0 [us]\n"));
  }
  {
    // Read flow compensation makes the read axis the longest: its prephaser lines are marked, the
    // prephaser's amplitude not, the first lobe's amplitude yes.
    Case c;
    c.flowComp = 4;
    Rig s(c);
    Kernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    s.lim.mrfw_setDebugMask(0x80008);
    s.prot.te()[0] = 100000;
    mrfw::trace::Capture cap;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    // The three flags start at the opposite of the value expected below. If a line is missing from
    // the dump, its flag keeps the wrong value and the test fails instead of passing unseen.
    bool bReadMarked = false;
    bool bROPAmplitudeMarked = true;
    bool bFCAmplitudeMarked = false;
    for (const auto& t : tracedTexts(cap)) {
      if (t.find("m_sP_ROP.getDuration()") != std::string::npos) bReadMarked = t.ends_with("[us] *\n");
      if (t.find("m_sP_ROP.getAmplitude()") != std::string::npos) bROPAmplitudeMarked = t.find(" *") != std::string::npos;
      // This line closes its group with an empty line, hence the second newline behind the mark.
      if (t.find("m_sP_ROP_FC.getAmplitude()") != std::string::npos) bFCAmplitudeMarked = t.ends_with("[mT/m] *\n\n");
    }
    EXPECT_TRUE(bReadMarked);
    EXPECT_FALSE(bROPAmplitudeMarked);
    EXPECT_TRUE(bFCAmplitudeMarked);
  }
  {
    // No excitation pulse and an unknown gradient type: the dump shows both and goes on; the
    // calculation then fails in its checks.
    Rig s(Case{});
    Kernel kernel;
    // No configure here: the kernel has neither a pulse nor a known gradient type. The dump runs
    // before the checks and must therefore print without using the pulse.
    kernel.seteReadOutGradType(static_cast<ROGradientType>(9));
    s.lim.mrfw_setDebugMask(0x80004);
    s.prot.te()[0] = 100000;
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(tracedLine(cap, C + ": Unknown read out gradient type \n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_pRF_Exc->getDuration()  = (no excitation pulse) \n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_lTRFill                 =        0 [us]\n"));
  }
  {
    // The binary search prints no dump.
    Rig s(Case{});
    Kernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    // Sets all six low bits, which include those of the dumps tested above. The context has to win
    // over the mask.
    s.lim.mrfw_setDebugMask(0x8003F);
    s.lim.mrfw_setContext(kBinarySearch);
    s.prot.te()[0] = 100000;
    mrfw::trace::Capture cap;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    ASSERT_TRUE(kernel.prep(&s.prot, &s.lim, &s.expo));
    // Both sinks must be empty, so entry and exit lines and the banner of prep are covered too.
    EXPECT_TRUE(tracedTexts(cap).empty());
  }
  {
    // Intermediate results (0x80020).
    Rig s(Case{});
    Kernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    s.lim.mrfw_setDebugMask(0x80020);
    s.prot.te()[0] = 100000;
    mrfw::trace::Capture cap;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(tracedLine(cap, C + " *                  Intermediate Results                              *\n"));
    // 256 samples of 15 us. The echo lies at one half of the window, which gives the 1920 us in
    // the line below.
    EXPECT_TRUE(tracedLine(cap, C + " m_ADC[0].getDuration()        = 3840.000000 [us]\n"));
    EXPECT_TRUE(tracedLine(cap, C + " m_lROFlatToEcho[0]            =   1920 [us]\n"));
  }
}

} // namespace

namespace {

// The block's gradient performance reaches its events: each plays within the magnitude of its
// entry (phase table 2, partition table 3, prephaser 4, readouts 5, dephaser 6), and the spoiler
// plays at its entry's full magnitude.
TEST(Kernel2Config, GradientPerformanceReachesEachEvent) {
  mrfw::trace::setEcho(false);
  Case c;
  // 3D, so that the partition table plays as well; in a 2D case its row would find no event to
  // check.
  c.dimension = 4;
  c.contrasts = 2;
  Rig s(c);
  Kernel kernel;
  // The limits all differ, so a gradient sized with the larger limit of another entry can be
  // noticed. ident is the name under which the event appears in the recorded block.
  const struct {
    long entry;
    double maxMag;
    const char* ident;
  } rows[] = {{2, 10.0, "Phase encoding gradient"},
              {3, 12.0, "3D phase encoding gradient"},
              {4, 8.0, "Read out prephasing gradient"},
              {5, 20.0, "PulRO"},
              {6, 15.0, "Read out dephasing gradient"}};
  for (const auto& r : rows) {
    const double adMag[3] = {r.maxMag, r.maxMag, r.maxMag};
    // The limits are set before prepare, as the calculation sizes the gradients with them.
    kernel.setMaxMagnitudes(adMag, r.entry);
  }
  ASSERT_TRUE(s.prepare(kernel)) << std::hex << kernel.getNLSStatus();
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  // The outermost step needs the largest moment of either table, so the tables are tested where
  // they come closest to their limits.
  ASSERT_TRUE(s.runOnce(kernel, 0, 0)); // the outermost line and partition
  const auto block = rec.lastRun().block(0);
  EXPECT_EQ(block.findings(), 0u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ident);
    long lSeen = 0;
    for (const auto& e : block.events()) {
      if (e.kind != mrfw::rt::EventKind::Gradient || std::string(e.identText()) != r.ident) continue;
      ++lSeen;
      // The sign depends on the direction of the gradient, so magnitudes are compared; the factor
      // allows for rounding when a gradient sits exactly at its limit.
      EXPECT_LE(std::fabs(e.grad.a), r.maxMag * (1 + 1e-9));
      // For the spoiler an upper limit is not enough: a weaker gradient would pass it, so equality
      // is asked for.
      if (r.entry == 6) {
        EXPECT_NEAR(std::fabs(e.grad.a), r.maxMag, 1e-9);
      }
    }
    // Without this count a changed event name would skip all comparisons and the row would pass
    // empty. More than one is allowed because "PulRO" plays for both contrasts.
    EXPECT_GE(lSeen, 1);
  }
}

} // namespace
