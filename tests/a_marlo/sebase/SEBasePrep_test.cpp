// Gradient preparation of the spin-echo base (slice and readout direction), checked on a played
// echo train: an excitation block and echo blocks built from the prepared events at their start
// times pass the recorder's checks, the echoes lie at the echo spacing, the readout moment is zero
// at every echo and the slice moment is balanced around every echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SEBaseFixture.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"

using namespace setest;
using mrfw::rt::Axis;

namespace {

// Opens the protected steps of the base to the tests and plays them as a kernel would: prepareAll
// brings the events into a playable state, then playExcitation and one playEcho per echo each form
// one event block.
class PrepBase : public TestSEBase {
public:
  using TestSEBase::calculateROTiming;
  using TestSEBase::calculateTabTiming;
  using TestSEBase::prepRO;
  using TestSEBase::prepSE;

  // The order matters, as the preparation steps use the times worked out by the timing steps. The
  // chain stops at the first step that fails, and install puts the fixture's own pulse into slot 0
  // on each call.
  bool prepareAll(SESetup& s) {
    s.install(*this, 1);
    return calculateSETiming(&s.prot, &s.lim, &s.expo) == 1 && calculateROTiming(&s.prot, &s.lim, &s.expo) == 1 &&
           calculateTabTiming(&s.prot, &s.lim, &s.expo) == 1 && prepSE(&s.prot, &s.lim, &s.expo) &&
           prepRO(&s.prot, &s.lim, &s.expo);
  }

  using TestSEBase::run_ExciteGR;
  using TestSEBase::run_ExciteRFGS;
  using TestSEBase::run_GSPost;
  using TestSEBase::run_ReadOut;
  using TestSEBase::run_RFRf;

  // The excitation block as a kernel plays it from the base steps.
  NLS_STATUS playExcitation(SESetup& s, sSLICE_POS& slc) {
    fRTEBInit(slc.getROT_MATRIX());
    if (!run_ExciteRFGS(&s.prot, &s.lim, &s.expo, &slc) || !run_ExciteGR(&s.prot, &s.lim, &s.expo, &slc)) {
      // A refused step leaves an open event block, which has to be aborted before another one can
      // start. The reason is then taken from the base's own status.
      mrfw_fRTEBAbort();
      return getNLSStatus();
    }
    // The block ends one entry of the fill table later than its minimum. This is the fill between
    // the excitation and the first refocusing pulse; the other half of the first echo's fill is in
    // the block of echo 0.
    fRTEI(m_pSBBExcite->getDurationPerRequest() + m_pSBBExcite->getRequiredLeadTime() + m_lExciteRTEBTime +
              getTEFill(0),
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return fRTEBFinish();
  }

  // Echo e's block from the base steps; the last echo ends with its readout.
  NLS_STATUS playEcho(SESetup& s, sSLICE_POS& slc, long e, bool bLast) {
    // The echo number comes first because the ADC counter is derived from it, and the pulse is
    // chosen before its flip angle is selected.
    m_lEcho = e;
    setPointerRFRf(e);
    selectRefocFlipangle(e);
    setADCLoopCounter();
    fRTEBInit(slc.getROT_MATRIX());
    if (!run_RFRf(&s.prot, &s.lim, &s.expo, &slc)) {
      mrfw_fRTEBAbort();
      return getNLSStatus();
    }
    // After the last echo no further refocusing pulse follows, so the slice gradient leading to
    // the next one is left out and the readout is told so by 0 instead of 1.
    if (!bLast) run_GSPost(&s.prot, &s.lim, &s.expo, &slc);
    run_ReadOut(&s.prot, &s.lim, &s.expo, &slc, bLast ? 0 : 1);
    // An inner block holds the second fill of echo e and the first fill of echo e + 1. With 200 us
    // in each entry it is 400 us longer than the minimum spacing, while the last block grows by
    // 200 us only.
    const long lEnd = bLast ? m_lLastEchoRTEBTime + getTEFill(e) : m_lEchoSpacing + getTEFill(e) + getTEFill(e + 1);
    fRTEI(lEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return fRTEBFinish();
  }

  const sREADOUT& ADC() const { return m_ADC; }
  const sGRAD_PULSE_RO& GRO() const { return m_GRO; }
  const sGRAD_PULSE_TRAP& GSs2() const { return m_GSs2; }
  long kSpaceCentreColumn() const { return m_ADC.Mdh().getKSpaceCentreColumn(); }
};

// The dephasing moment on an axis at every echo of a played train: what was gathered up to a
// refocusing centre is inverted there; the echo centre is the readout's centre column. Also the
// largest gathered moment (for tolerances).
struct EchoMoments {
  // One value per readout, in playing order; zero means the echo is refocused on that axis.
  std::vector<double> atEcho;
  double largest = 0.0;
};
// Walks along the train with a running moment. At a refocusing centre its sign is flipped, then
// the gradient up to the echo is added. For example, 500 gathered before the pulse and 500 played
// after it give -500 + 500 = 0 at the echo. dColumn_us is the time from the start of the ADC to
// the centre column.
EchoMoments momentsAtEchoes(const mrfw::rt::RunView& run, Axis axis, double dColumn_us) {
  EchoMoments out;
  const std::vector<double> c = run.rfCentres();
  const auto readouts = run.readouts();
  // Without an excitation and a refocusing pulse there is no echo. The empty result is caught by
  // the callers, which check the number of values before reading them.
  if (c.size() < 2) return out;
  // The first centre belongs to the excitation, where dephasing starts, and the second to the
  // first refocusing pulse.
  double dGathered = run.moment(axis, c[0], c[1]);
  for (size_t k = 0; k < readouts.size() && k + 1 < c.size(); ++k) {
    const double dEcho = readouts[k].start_us + dColumn_us;
    out.largest = std::max(out.largest, std::fabs(dGathered));
    const double dAtEcho = -dGathered + run.moment(axis, c[k + 1], dEcho);
    out.atEcho.push_back(dAtEcho);
    // What is left at this echo is carried on to the next refocusing centre, so an error in one
    // echo spacing also shows in later echoes.
    if (k + 2 < c.size()) dGathered = dAtEcho + run.moment(axis, dEcho, c[k + 2]);
  }
  return out;
}

TEST(SEBasePrep, PlayedEchoTrainIsRefocusedInBothDirections) {
  struct Row {
    const char* name;
    double ssSpoilFor10mm;
    double roSpoilFor10mm;
    long baseResolution;
    long longerSpacing; // wanted echo spacing above the minimum (TE fills)
  };
  // The rows go from no spoilers to strong ones, because the crushers change the gradient shapes
  // but must not disturb the balance. In the last row 400 us of extra spacing is split into 200 us
  // on each side of the echo.
  const Row rows[] = {
      {"no spoilers", 0.0, 0.0, 256, 0},
      {"slice and readout crushers", 2000.0, 1500.0, 256, 0},
      {"strong crushers, 512 columns", 6000.0, 4000.0, 512, 0},
      {"TE fill of 200 us per side", 2000.0, 1500.0, 256, 400},
  };
  constexpr int kEchoes = 4;
  for (const Row& r : rows) {
    SESetup s;
    s.prot.kSpace().baseResolution(r.baseResolution);
    PrepBase se;
    se.setEchoTrainLength(kEchoes);
    se.setSSSpoilMomentFor10mmSlice(r.ssSpoilFor10mm);
    se.setROSpoilMomentFor10mmPixel(r.roSpoilFor10mm);
    ASSERT_TRUE(se.prepareAll(s)) << r.name;
    const long lMinimum = se.echoSpacing();
    // The wanted spacing can be given only after preparation, since the minimum it is built on
    // comes from the timing calculation.
    ASSERT_EQ(se.setTEFillTimes(&s.lim, lMinimum + r.longerSpacing), 1);
    const long lFill = se.getTEFill(0);
    EXPECT_EQ(2 * lFill, r.longerSpacing) << r.name;
    EXPECT_EQ(se.kSpaceCentreColumn(), r.baseResolution / 2) << r.name;

    sSLICE_POS slc;
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    // The recorder has to exist before the first block is played, and it collects the blocks that
    // the checks below read back.
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(mrfw::isSuccess(se.playExcitation(s, slc))) << r.name;
    for (int k = 0; k < kEchoes; ++k) {
      const NLS_STATUS lEcho = se.playEcho(s, slc, k, k == kEchoes - 1);
      // Block 0 is the excitation, so echo k is found in block k + 1.
      ASSERT_TRUE(mrfw::isSuccess(lEcho)) << r.name << " echo " << k << std::hex << " 0x" << lEcho << " findings 0x" << rec.lastRun().block(k + 1).findings();
    }
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.name;

    const std::vector<double> c = run.rfCentres();
    // One excitation centre and four refocusing centres are expected, with k + 1 as the index of
    // the pulse that forms echo k.
    ASSERT_EQ(c.size(), size_t(kEchoes + 1)) << r.name;
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), size_t(kEchoes)) << r.name;
    // echoSpacing() does not contain the fills, so both sides are added to get the spacing that
    // was really played.
    const double dES = double(se.echoSpacing() + 2 * lFill);
    EXPECT_NEAR(c[1] - c[0], dES / 2, 10.0) << r.name;
    // The dwell time is in nanoseconds; the factor 1e-3 brings it to the microseconds used by the
    // recorded start times.
    const double dColumn = double(se.kSpaceCentreColumn()) * double(se.ADC().getDwellTime()) * 1e-3;
    for (int k = 0; k < kEchoes; ++k) {
      // For k = 0 the distance would run from the excitation, which is half an echo spacing and is
      // checked above with a wider tolerance.
      if (k > 0) {
        EXPECT_NEAR(c[k + 1] - c[k], dES, 1e-6) << r.name;
      }
      EXPECT_NEAR(readouts[k].start_us + se.ADC().getDuration() / 2 - c[k + 1], dES / 2, 5.0) << r.name << " echo " << k;
    }
    const EchoMoments read = momentsAtEchoes(run, Axis::Read, dColumn);
    const EchoMoments slice = momentsAtEchoes(run, Axis::Slice, dColumn);
    ASSERT_EQ(read.atEcho.size(), size_t(kEchoes));
    for (int k = 0; k < kEchoes; ++k) {
      // The tolerance follows the largest gathered moment, as rounding grows with the gradients;
      // the small absolute part keeps it above zero. The slice direction is given a wider margin
      // than the readout.
      EXPECT_NEAR(read.atEcho[k], 0.0, 1e-6 * read.largest + 1e-6) << r.name << " echo " << k;
      EXPECT_NEAR(slice.atEcho[k], 0.0, 1e-3 * slice.largest + 1e-3) << r.name << " echo " << k;
    }
    // The slice crushers around each refocusing pulse are a pair of equal moments.
    EXPECT_NEAR(se.GSs1().getMomentumTOT(), se.GSs2().getMomentumTOT(), 1e-9);
  }
}

} // namespace

namespace {

TEST(SEBasePrep, RunStepsRefuseWrongPhases) {
  struct Row {
    const char* name;
    bool deft;
    double excitationPhase;
    double additionalPhase;
    double refocusingPhase;
    bool exciteOk;
    bool refocusOk;
  };
  // With DEFT the excitation must have a phase of +-90 and the refocusing pulses +-180 degrees,
  // and 0.0002 degrees off is already refused. An additional phase left on the excitation is
  // refused without DEFT too, but does not concern the refocusing step.
  const Row rows[] = {
      {"no DEFT: any phase", false, 0.0, 0.0, 0.0, true, true},
      {"DEFT +90 / +180", true, 90.0, 0.0, 180.0, true, true},
      {"DEFT -90 / -180", true, -90.0, 0.0, -180.0, true, true},
      {"DEFT 90.0002 / 180.0002", true, 90.0002, 0.0, 180.0002, false, false},
      {"DEFT phase 0 fails", true, 0.0, 0.0, 0.0, false, false},
      {"additional phase left", false, 90.0, 180.0, 0.0, false, true},
  };
  for (const Row& r : rows) {
    SESetup s;
    PrepBase se;
    se.setEchoTrainLength(2);
    ASSERT_TRUE(se.prepareAll(s)) << r.name;
    // DEFT and the phases are set after preparation, so a refusal can come only from the run steps
    // under test.
    se.applyDEFT(r.deft);
    s.excite.setRFPhase(r.excitationPhase);
    s.excite.setAdditionalPhase(r.additionalPhase);
    s.refoc0.setInitialPhase(r.refocusingPhase);
    sSLICE_POS slc;
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    mrfw::rt::ScopedRecorder rec;
    mrfw::trace::Capture cap;
    // Each step gets a block of its own that is aborted afterwards. Only its answer counts here,
    // and a refused excitation must not influence the refocusing step.
    fRTEBInit(slc.getROT_MATRIX());
    EXPECT_EQ(se.run_ExciteRFGS(&s.prot, &s.lim, &s.expo, &slc), r.exciteOk) << r.name;
    mrfw_fRTEBAbort();
    fRTEBInit(slc.getROT_MATRIX());
    ASSERT_EQ(se.setPointerRFRf(0), 1);
    EXPECT_EQ(se.run_RFRf(&s.prot, &s.lim, &s.expo, &slc), r.refocusOk) << r.name;
    mrfw_fRTEBAbort();
    if (!r.exciteOk) {
      EXPECT_EQ(se.getNLSStatus(), SEQU_ERROR) << r.name;
      EXPECT_TRUE(traced(cap, r.additionalPhase != 0.0 ? "additional phase of excitation-SBB must be zero"
                                                       : "m_bDEFT is true, but excitation-SBB doesn't have phase of +- 90 deg"))
          << r.name;
    }
    if (!r.refocusOk) {
      EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::run_RFRf Not all refocusing RF pulses have phases of +- 180 deg"))
          << r.name;
    }
  }
}

// An echo in a dummy area plays no ADC; its frequency/phase pair still plays.
TEST(SEBasePrep, DummyEchoPlaysNoADC) {
  SESetup s;
  PrepBase se;
  se.setEchoTrainLength(3);
  ASSERT_TRUE(se.prepareAll(s));
  // Echo 0 becomes a dummy. The setting takes effect when playEcho calls setADCLoopCounter, so it
  // can be made after preparation.
  se.setDummyScans(0, 0, 1);
  sSLICE_POS slc;
  slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
  mrfw::rt::ScopedRecorder rec;
  ASSERT_TRUE(mrfw::isSuccess(se.playExcitation(s, slc)));
  for (long e = 0; e < 3; ++e) ASSERT_TRUE(mrfw::isSuccess(se.playEcho(s, slc, e, e == 2)));
  const auto run = rec.lastRun();
  EXPECT_EQ(run.readouts().size(), 2u);
  long lFreqPhase = 0;
  for (const auto& b : run.blocks())
    for (const auto& ev : b.events())
      if (ev.kind == mrfw::rt::EventKind::FreqPhase) ++lFreqPhase;
  // Excitation: set + reset; each echo: pulse set + reset and readout set + reset.
  EXPECT_EQ(lFreqPhase, 2 + 3 * 4);
}

} // namespace

namespace {

class CheckBase : public PrepBase {
public:
  using TestSEBase::checkROGradients;
  using TestSEBase::checkSEGradients;
  // Finds an event by its ident so that a table row can name it by text. A text that matches none
  // of the five ends at m_GSRf, so the idents in the rows have to be spelled exactly as the events
  // carry them.
  sGRAD_PULSE_TRAP& event(const char* ident) {
    for (sGRAD_PULSE_TRAP* p : {&m_GSs1, &m_GSs2, &m_GScp, &m_GRs1, &m_GRpp})
      if (std::string(p->getIdent()) == ident) return *p;
    return m_GSRf;
  }
};

// The excitation block as a spy: counts its gradient checks and answers with a given result.
struct SpyExcitation : SeqBuildBlockExcitationRFPulse {
  bool checkGradientsResult = true;
  NLS_STATUS checkGradientsStatus = 0x28140001u;
  int checks = 0;
  // On the good path the real check still runs; on the other the given status is stored and false
  // returned, which allows a false answer to be paired with a status that is no failure.
  bool checkGradients(MrProt* pMrProt, SeqLim* pSeqLim) override {
    ++checks;
    if (checkGradientsResult) return SeqBuildBlockExcitationRFPulse::checkGradients(pMrProt, pSeqLim);
    setNLSStatus(checkGradientsStatus);
    return false;
  }
};

// Lowers the limit of single events below their amplitude and looks at which check reports first.
// The excitation, the slice spoilers and the compensation belong to checkSEGradients, the readout
// prephaser to checkROGradients, so a fault in one direction leaves the other result at 1.
TEST(SEBasePrep, GradientChecksRunInOrder) {
  struct Row {
    const char* name;
    std::vector<const char*> spoiled; // events whose maximum magnitude is lowered below their amplitude
    bool spyFails;
    NLS_STATUS spyStatus;
    int seResult;
    int roResult;
    const char* message;
    NLS_STATUS status;
  };
  const Row rows[] = {
      {"all within limits", {}, false, 0, 1, 1, nullptr, 0},
      {"slice spoiler 1", {"GS FID-spoiling 1"}, false, 0, 0, 1, "SeqBuildBlockSEBase::checkGSGradients m_GSs1.check:_NLS_0xe8250001", 0xE8250001u},
      {"spoilers 2 and 1: 1 is checked first", {"GS FID-spoiling 2", "GS FID-spoiling 1"}, false, 0, 0, 1, "m_GSs1.check", 0xE8250001u},
      {"compensation last", {"comp GS Moment"}, false, 0, 0, 1, "m_GScp.check", 0xE8250001u},
      {"readout prephaser", {"GR prephasing"}, false, 0, 1, 0, "SeqBuildBlockSEBase::checkROGradients m_GRpp.check:_NLS_0xe8250001", 0xE8250001u},
      {"excitation fails", {}, true, 0xE8250002u, 0, 1, "m_pSBBExcite->checkGradients", 0xE8250002u},
      {"excitation answers a non-failure status: checks go on", {}, true, 0x28140001u, 1, 1, nullptr, 0},
  };
  for (const Row& r : rows) {
    SESetup s;
    SpyExcitation spy;
    // The spy takes the place of the fixture's excitation block and therefore needs the same pulse
    // set before timing can use it.
    spy.setExcitationRFPulse(&s.excitePulse, &s.prot, &s.expo, true);
    // Has to be set before prepareAll, so that the base gets the spy as its excitation block.
    g_pExcitation = &spy;
    CheckBase se;
    // The spoilers must be non-zero: halving the limit of an event without amplitude would not
    // make its check fail.
    se.setSSSpoilMomentFor10mmSlice(2000.0);
    se.setROSpoilMomentFor10mmPixel(1500.0);
    ASSERT_TRUE(se.prepareAll(s)) << r.name;
    for (const char* ident : r.spoiled) {
      sGRAD_PULSE_TRAP& g = se.event(ident);
      // An event with amplitude 10 gets a limit of 5 and so fails its own check, without a change
      // to its shape or timing.
      g.setMaxMagnitude(0.5 * std::fabs(g.getAmplitude()));
    }
    // Switched over only now, so that preparation runs with the normal answer and the failure
    // falls into the checks.
    spy.checkGradientsResult = !r.spyFails;
    spy.checkGradientsStatus = r.spyStatus;
    // Clears what preparation may have left, since the status compared below must come from the
    // checks.
    se.setNLSStatus(SEQU_NORMAL);
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.checkSEGradients(&s.prot, &s.lim), r.seResult) << r.name;
    EXPECT_EQ(spy.checks, 1) << r.name;
    EXPECT_EQ(se.checkROGradients(&s.prot, &s.lim), r.roResult) << r.name;
    if (r.message) {
      EXPECT_TRUE(traced(cap, r.message)) << r.name;
      EXPECT_EQ(se.getNLSStatus(), r.status) << r.name;
    }
    // The base judges by the status and not by the returned false: with a code that is no failure
    // the checks go on and the result stays 1, yet the code remains readable.
    if (r.spyFails && !mrfw::isFailure(r.spyStatus)) {
      EXPECT_EQ(se.getNLSStatus(), r.spyStatus) << r.name << ": the block keeps the code";
    }
    // During a binary search a failing check says nothing.
    s.lim.mrfw_setContext(0x1);
    cap.clear();
    se.checkSEGradients(&s.prot, &s.lim);
    se.checkROGradients(&s.prot, &s.lim);
    EXPECT_FALSE(traced(cap, "_NLS_0x")) << r.name;
  }
}

} // namespace

namespace {

// Adds the steps of the flip-back at the end of a DEFT train. playRestore forms the block of the
// last refocusing pulse, in which the restore steps take the place of the readout played by
// playEcho.
class DEFTBase : public CheckBase {
public:
  using TestSEBase::run_DEFTGR;
  using TestSEBase::run_DEFTGS;
  using TestSEBase::run_DEFTRFGS1;
  using TestSEBase::run_nonSelDEFTRFGS1;
  // The last echo's block with the selective restore, as the kernel plays it.
  NLS_STATUS playRestore(SESetup& s, sSLICE_POS& slc, long e, bool& rStep) {
    m_lEcho = e;
    setPointerRFRf(e);
    fRTEBInit(slc.getROT_MATRIX());
    // The result of the steps is handed out separately from the status of the block. After a
    // refused step the later ones are skipped, but the block is still finished.
    rStep = run_DEFTRFGS1(&s.prot, &s.lim, &s.expo, &slc) && run_DEFTGS(&s.prot, &s.lim, &s.expo, &slc) &&
            run_DEFTGR(&s.prot, &s.lim, &s.expo, &slc);
    fRTEI(m_lLastEchoRTEBTime + getTEFill(e), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return fRTEBFinish();
  }
  long deftStartTime() const { return m_lDEFTStartTime; }
};

TEST(SEBasePrep, SelectiveRestoreReplaysTheExcitationTurnedAndPutsItBack) {
  // Both paths are run because the excitation is changed for the replay, and the change has to be
  // taken back even if the replay fails.
  for (bool bFails : {false, true}) {
    SESetup s;
    // The phases of 90 here and 180 below are those the run steps ask for once DEFT is on.
    s.excite.setRFPhase(90.0);
    DEFTBase se;
    se.applyDEFT(true);
    se.setEchoTrainLength(3);
    se.setSSSpoilMomentFor10mmSlice(2000.0);
    ASSERT_TRUE(se.prepareAll(s));
    s.refoc0.setInitialPhase(180.0);
    const long lApplied = se.getNumberOfAppliedRefocusingRFPulses();
    // A train of 3 with DEFT plays 5 pulses: four ordinary echo blocks (0 to 3) and the restore
    // block with pulse 4.
    ASSERT_EQ(lApplied, 5);
    sSLICE_POS slc;
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(mrfw::isSuccess(se.playExcitation(s, slc)));
    // bLast stays false even for the fourth echo, because the restore block with another
    // refocusing pulse follows it.
    for (long e = 0; e + 1 < lApplied; ++e) ASSERT_TRUE(mrfw::isSuccess(se.playEcho(s, slc, e, false))) << e;
    // Changed only after the train has been played, so that the failure falls on the replay alone.
    if (bFails) s.excite.setRFDuration(1234); // the excitation can no longer play
    bool bStep = false;
    mrfw::trace::Capture cap;
    const NLS_STATUS lBlock = se.playRestore(s, slc, lApplied - 1, bStep);
    EXPECT_EQ(bStep, !bFails);
    // Checked on both paths: the added phase is back to 0 and the start time back at the lead
    // time, so the next excitation plays as before.
    EXPECT_DOUBLE_EQ(s.excite.getAdditionalPhase(), 0.0) << bFails;
    EXPECT_EQ(s.excite.getlStartTimeInEventBlock(), s.excite.getRequiredLeadTime()) << bFails;
    if (bFails) {
      EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::run_DEFTRFGS1 m_pSBBExcite->run failed"));
      EXPECT_TRUE(mrfw::isFailure(se.getNLSStatus()));
      continue;
    }
    EXPECT_TRUE(mrfw::isSuccess(lBlock));
    EXPECT_EQ(rec.lastRun().summary().blocksWithFindings, 0);
    // The last block holds the last refocusing pulse and the excitation turned by 180 degrees, half
    // an echo spacing after it.
    const auto last = rec.lastRun().block(rec.lastRun().blockCount() - 1);
    std::vector<const mrfw::rt::EventRecord*> rf;
    for (const auto& ev : last.events())
      if (ev.kind == mrfw::rt::EventKind::RF) rf.push_back(&ev);
    ASSERT_EQ(rf.size(), 2u);
    // The flip-back's frequency/phase set event turns it by 180 degrees against the excitation's.
    const auto lastSetBefore = [](const mrfw::rt::BlockView& b, double t) {
      double dPhase = 0.0;
      for (const auto& ev : b.events())
        if (ev.kind == mrfw::rt::EventKind::FreqPhase && !ev.fp.reset && ev.time_us <= t) dPhase = ev.fp.phase_deg;
      return dPhase;
    };
    const auto first = rec.lastRun().block(0);
    double dExcitePhase = 0.0;
    for (const auto& ev : first.events())
      if (ev.kind == mrfw::rt::EventKind::FreqPhase && !ev.fp.reset) {
        dExcitePhase = ev.fp.phase_deg;
        break;
      }
    EXPECT_NEAR(lastSetBefore(last, rf[1]->time_us) - dExcitePhase, 180.0, 1e-6);
    // The pulse centre is its start plus the asymmetry share of its duration: 500 us at 0.5 puts
    // it 250 us after the start.
    const double c0 = rf[0]->time_us + rf[0]->rf.asymmetry * rf[0]->rf.duration_us;
    const double c1 = rf[1]->time_us + rf[1]->rf.asymmetry * rf[1]->rf.duration_us;
    EXPECT_NEAR(c1 - c0, se.echoSpacing() / 2.0, 10.0);
  }
}

TEST(SEBasePrep, NonSelectiveRestore) {
  struct Row {
    const char* name;
    double asymmetry;
    long flipBackDuration;
    bool ok;
  };
  // An asymmetry of 0.500005 is still taken as symmetric, while 0.50002 is refused, so the limit
  // lies between 5e-6 and 2e-5 from the middle. The odd duration covers the halving in whole
  // microseconds.
  for (const Row& r : {Row{"symmetric", 0.5, 500, true}, Row{"asymmetry 0.500005", 0.500005, 500, true},
                       Row{"odd duration", 0.5, 1001, true}, Row{"asymmetry 0.50002", 0.50002, 500, false}}) {
    SESetup s;
    sRF_PULSE_RECT flipBack("FlipBack");
    flipBack.setDuration(r.flipBackDuration);
    flipBack.setSamples(16);
    flipBack.setFlipAngle(90.0);
    flipBack.setAsymmetry(r.asymmetry);
    ASSERT_TRUE(flipBack.prepRect(&s.prot, &s.expo));
    DEFTBase se;
    // The flip-back pulse is handed over before the preparation, already prepared itself, and has
    // to outlive its use by the base.
    se.setRFPulseForDEFT(&flipBack);
    ASSERT_TRUE(se.prepareAll(s)) << r.name;
    sSLICE_POS slc;
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    ASSERT_EQ(se.setPointerRFRf(0), 1);
    mrfw::rt::ScopedRecorder rec;
    mrfw::trace::Capture cap;
    fRTEBInit(slc.getROT_MATRIX());
    EXPECT_EQ(se.run_nonSelDEFTRFGS1(&s.prot, &s.lim, &s.expo, &slc), r.ok) << r.name;
    mrfw_fRTEBAbort();
    if (!r.ok) {
      EXPECT_TRUE(traced(cap, "Refocusing or flip-back RF pulse is asymmetric.")) << r.name;
      continue;
    }
    // The centre of the flip-back lies half an echo spacing after the refocusing centre, which is
    // why half its own length is taken off again. For 1001 us that half is 500, as the integer
    // division drops the rest.
    EXPECT_EQ(flipBack.getStartTime(), s.refoc0.getStartTime() + s.refoc0.getDuration() / 2 + se.echoSpacing() / 2 -
                                           r.flipBackDuration / 2)
        << r.name;
  }
}

} // namespace

namespace {

TEST(SEBasePrep, KSpaceCentreColumnOfTheEcho) {
  struct Row {
    long baseResolution;
    long column;
  };
  // An odd resolution is rounded up: 255 gives 128 and not 127, 511 gives 256.
  for (const Row& r : {Row{256, 128}, Row{255, 128}, Row{128, 64}, Row{511, 256}}) {
    SESetup s;
    s.prot.kSpace().baseResolution(r.baseResolution);
    PrepBase se;
    ASSERT_TRUE(se.prepareAll(s)) << r.baseResolution;
    EXPECT_EQ(se.kSpaceCentreColumn(), r.column) << r.baseResolution;
    // The ADC lies centred on the readout's flat top (to the truncated half).
    EXPECT_EQ(se.ADC().getStartTime() - se.GRO().getStartTime(),
              (se.GRO().getFlatTopTime() - se.ADC().getRoundedDuration(1)) / 2 + se.GRO().getRampUpTime())
        << r.baseResolution;
  }
}

} // namespace

namespace {

TEST(SEBasePrep, PreparationRefusals) {
  // A prepared base whose excitation block leaves too little time: the step is refused with its
  // code and lines. Compensation gradient: no time after its ramp-down, refused, no division.
  // Readout prephaser: besides the failure code, a line says which moment did not fit in which
  // time, and what to change.
  struct Retimed {
    const char* name;
    long excite_us;
    bool prepRO; // else prepSE
    NLS_STATUS code;
    std::vector<std::string> lines;
  };
  const Retimed rows[] = {
      {"compensation gradient", 20, false, SEQU_ERROR,
       {"SeqBuildBlockSEBase::prepSE no time left for m_GScp:_NLS_0xee14000d"}},
      {"readout prephaser", 100, true, 0xE8250005u,
       {"SeqBuildBlockSEBase::prepRO fSUAdaptMaxwellIntegral for RO:_NLS_0xe8250005",
        "ERROR: SeqBuildBlockSEBase::prepRO: readout prephaser moment ", " mT/m*us does not fit in 100 us (readout FOV ",
        "; enlarge the FOV, lower the resolution or lengthen the echo spacing"}},
  };
  for (const Retimed& r : rows) {
    SCOPED_TRACE(r.name);
    SESetup s;
    PrepBase se;
    // The full preparation must succeed first. It shows that the refusal below comes from the
    // shortened time and not from the setup.
    ASSERT_TRUE(se.prepareAll(s));
    // Only the excitation time is replaced; the other values are handed back as they were
    // calculated.
    se.setTiming(se.echoSpacing(), r.excite_us, se.lastEchoRTEBTime(), se.minTimeRFRfToGRO(), se.firstEchoSpacing());
    mrfw::trace::Capture cap;
    EXPECT_FALSE(r.prepRO ? se.prepRO(&s.prot, &s.lim, &s.expo) : se.prepSE(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(se.getNLSStatus(), r.code);
    // The long message is checked in pieces, because the moment and the FOV between them are
    // numbers the test does not fix.
    for (const std::string& line : r.lines) EXPECT_TRUE(traced(cap, line)) << line;
  }
  {
    // Single-slab 3D with DEFT in the protocol reads the flip-back pulse: refused without one.
    SESetup s;
    s.prot.kSpace().dimension(SEQ::DIM_3);
    s.prot.kSpace().partitions(32);
    PrepBase se;
    se.applySINGLE_SLAB_3D(true);
    s.install(se, 1);
    ASSERT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 1);
    ASSERT_EQ(se.calculateROTiming(&s.prot, &s.lim, &s.expo), 1);
    ASSERT_TRUE(se.prepSE(&s.prot, &s.lim, &s.expo));
    // DEFT is switched on in the protocol only after prepSE has passed, and no flip-back pulse was
    // set, so the refusal has to come from prepRO.
    s.prot.deft(true);
    mrfw::trace::Capture cap;
    EXPECT_FALSE(se.prepRO(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::prepRO m_pRFDEFT==NULL:_NLS_0xee14000d"));
  }
  {
    // Structural checks.
    SESetup s;
    // Nothing is installed here. Each step has to name the first part it misses and return false
    // instead of following a null pointer.
    PrepBase se;
    mrfw::trace::Capture cap;
    EXPECT_FALSE(se.prepSE(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::prepSE m_apRFRf==NULL:_NLS_0xee14000d"));
    EXPECT_FALSE(se.prepRO(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::prepRO m_pSBBExcite==NULL:_NLS_0xee14000d"));
  }
}

} // namespace

namespace {

// VERSE refocusing pulses: the plateaus of the VERSE gradient play in the echo blocks, the split
// gradient runs on across the boundaries and the train stays refocused.
TEST(SEBasePrep, VERSETrainIsRefocused) {
  SESetup s;
  sRF_PULSE_ARB verse;
  makeVERSERefocusingPulse(verse, "RefocPulse0", s.prot, s.expo, 1.5);
  PrepBase se;
  se.setEchoTrainLength(3);
  se.setSSSpoilMomentFor10mmSlice(2000.0);
  s.install(se, 1);
  // Replaces the plain pulse that install stored. The steps are therefore written out below:
  // prepareAll would call install again and put the plain pulse back.
  ASSERT_EQ(se.setRFPulseForRefocusing(&verse, &s.prot, &s.expo, 0), 1);
  ASSERT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 1);
  // Makes sure the timing step has recognised the pulse as VERSE; otherwise the test could pass on
  // an ordinary train.
  ASSERT_TRUE(se.getVERSEBase().isVerse());
  ASSERT_EQ(se.calculateROTiming(&s.prot, &s.lim, &s.expo), 1);
  ASSERT_EQ(se.calculateTabTiming(&s.prot, &s.lim, &s.expo), 1);
  ASSERT_TRUE(se.prepSE(&s.prot, &s.lim, &s.expo));
  ASSERT_TRUE(se.prepRO(&s.prot, &s.lim, &s.expo));
  sSLICE_POS slc;
  slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
  mrfw::rt::ScopedRecorder rec;
  ASSERT_TRUE(mrfw::isSuccess(se.playExcitation(s, slc)));
  for (long e = 0; e < 3; ++e) {
    const NLS_STATUS lEcho = se.playEcho(s, slc, e, e == 2);
    EXPECT_TRUE(mrfw::isSuccess(lEcho)) << e << std::hex << " 0x" << lEcho;
  }
  const auto run = rec.lastRun();
  const std::vector<double> c = run.rfCentres();
  const auto readouts = run.readouts();
  ASSERT_EQ(c.size(), 4u);
  ASSERT_EQ(readouts.size(), 3u);
  // No fills are set in this test, so the played spacing equals the calculated one and nothing has
  // to be added.
  EXPECT_NEAR(c[1] - c[0], se.echoSpacing() / 2.0, 10.0);
  const double dColumn = double(se.kSpaceCentreColumn()) * double(se.ADC().getDwellTime()) * 1e-3;
  const EchoMoments read = momentsAtEchoes(run, Axis::Read, dColumn);
  const EchoMoments slice = momentsAtEchoes(run, Axis::Slice, dColumn);
  ASSERT_EQ(read.atEcho.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(read.atEcho[k], 0.0, 1e-6 * read.largest + 1e-6) << k;
    EXPECT_NEAR(slice.atEcho[k], 0.0, 1e-3 * slice.largest + 1e-3) << k;
  }
}

} // namespace

namespace {

// Single-slab 3D with the readout moment rewound in every echo spacing: the per-echo prephaser
// and rewinder play around each readout and the readout moment is zero at every echo.
TEST(SEBasePrep, SingleSlab3DTrainRewindsTheReadoutMoment) {
  // Both settings must give refocused echoes, but in different ways: with the rewinder each half
  // of the echo spacing is balanced in itself, without it the halves before and after a refocusing
  // pulse cancel.
  for (bool bRewound : {true, false}) {
    SESetup s;
    s.prot.kSpace().dimension(SEQ::DIM_3);
    s.prot.kSpace().partitions(32);
    PrepBase se;
    se.applySINGLE_SLAB_3D(true);
    se.setIsROMomentZero(bRewound);
    se.setEchoTrainLength(3);
    se.setROSpoilMomentFor10mmPixel(1500.0);
    ASSERT_TRUE(se.prepareAll(s)) << bRewound;
    sSLICE_POS slc;
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(mrfw::isSuccess(se.playExcitation(s, slc))) << bRewound;
    for (long e = 0; e < 3; ++e) {
      const NLS_STATUS lEcho = se.playEcho(s, slc, e, e == 2);
      EXPECT_TRUE(mrfw::isSuccess(lEcho)) << bRewound << " echo " << e << std::hex << " 0x" << lEcho;
    }
    const auto run = rec.lastRun();
    const std::vector<double> c = run.rfCentres();
    const auto readouts = run.readouts();
    ASSERT_EQ(c.size(), 4u);
    ASSERT_EQ(readouts.size(), 3u);
    const double dColumn = double(se.kSpaceCentreColumn()) * double(se.ADC().getDwellTime()) * 1e-3;
    const EchoMoments read = momentsAtEchoes(run, Axis::Read, dColumn);
    ASSERT_EQ(read.atEcho.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      // The absolute part is larger than in the 2D train, because with the rewinder hardly any
      // moment is gathered and the relative part shrinks to almost nothing.
      EXPECT_NEAR(read.atEcho[k], 0.0, 1e-6 * read.largest + 1e-3) << bRewound << " echo " << k;
      if (bRewound) {
        const double dEcho = readouts[k].start_us + dColumn;
        // This is stricter than the check above. A moment of 500 on both sides of the pulse would
        // pass there as -500 + 500 = 0, but fail here, where the stretch from refocusing centre to
        // echo is taken alone.
        EXPECT_NEAR(run.moment(Axis::Read, c[k + 1], dEcho), 0.0, 1e-3) << "rewound within the echo spacing";
      }
    }
  }
}

} // namespace
