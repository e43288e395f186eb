/*
 * Plays small hand-built blocks through the fRTE calls and checks the text that the timeline
 * writers make of them. A ScopedRecorder is opened first; blocks played while it lives land in it,
 * both through the free functions and through mrfw::rt::recorder(). Each finished block runs from
 * fRTEBInit through fRTEI calls, the last with just a time, to fRTEBFinish. Two tests pin the
 * wording and order of the dump, and the third plays the same two runs twice to compare a dump
 * from memory with one streamed block by block.
 */
#include "rt/mrfw/TimelineDump.h"

#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSYNC.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

TEST(TimelineDump, TinyBlock) {
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  MrProt prot;
  sRF_PULSE_RECT rf("Exc");
  rf.setDuration(200);
  rf.setSamples(16);
  rf.setFlipAngle(90.0);
  rf.setInitialPhase(45.0);
  ASSERT_TRUE(rf.prepRect(&prot, nullptr)); // 625 V wanted: plays 500 V, 72 degrees
  sFREQ_PHASE fp("FP set");
  fp.setFrequency(1000.5);
  fp.setPhase(45.0);
  sGRAD_PULSE_TRAP gs("slice select");
  // The second argument counts the ramp up but not the ramp down: 400 less 100 leaves the flat top
  // of 300 expected as f=300, and the gradient ends at 500 us.
  gs.set(100, 400, 100, 2.5);
  sREADOUT adc("ADC");
  adc.prep(4, 10000);
  adc.Mdh().setLineCounter(3);
  adc.Mdh().setKSpaceCentreColumn(2);
  adc.Mdh().addToEvalInfoMask(MDH_ONLINE);
  sSYNC_OSC osc("Osc0");
  osc.prep(0, 10);

  sROT_MATRIX m;
  // The other elements keep their defaults, which the expected M line shows to be the identity.
  m.dMat[0][0] = 0.5;
  fRTEBInit(&m, 1);
  fRTEI(0, &fp, nullptr, nullptr, nullptr, nullptr, &gs, &osc);
  fRTEI(200, nullptr, &rf, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEI(600, nullptr, nullptr, &adc, nullptr, nullptr, nullptr, nullptr);
  // A call with no objects closes the block's timing: it becomes the END event, the sixth one
  // counted, and its time gives dur_us=700.
  fRTEI(700, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);

  std::ostringstream os;
  mrfw::rt::writeTimeline(os, rec.lastRun());
  // The text is compared whole, so a change to field order, spacing or number format fails here.
  // Some values are derived: the RF centre is 200 + 200/2 = 300, and the pulse's freq=1000.5 comes
  // from the frequency set at t=0, since the pulse sets none itself. slice=-1 appears because no
  // setSlice call was made.
  EXPECT_EQ(os.str(),
            "# mrfw-timeline 1\n"
            "run 0 blocks=1\n"
            "M 1 0.5 0 0 0 1 0 0 0 1\n"
            "B 0 start_us=0 dur_us=700 kind=kernel rot=1 adj=1 status=0x28140001 findings=0x0 rf_Ws=1 events=6\n"
            "E t=0 FP freq=1000.5 phase=45 reset=0 id=FP set\n"
            "E t=0 G axis=slice u=100 f=300 d=100 a=2.5 id=slice select\n"
            "E t=0 SYNC kind=osc ch=0 dur=10 id=Osc0\n"
            "E t=200 RF dur=200 flip=72 centre=300 phase=45 freq=1000.5 peak_V=500 energy_Ws=1 role=excitation "
            "slice=-1 id=Exc\n"
            "E t=600 ADC cols=4 dwell_ns=10000 centre_col=2 enabled=1 scan=0 line=3 acq=0 slice=0 par=0 echo=0 "
            "phs=0 rep=0 set=0 seg=0 centre_line=0 centre_par=0 mask=0x8 id=ADC\n"
            "E t=700 END\n");

  std::ostringstream sum;
  mrfw::rt::writeSummary(sum, rec.lastRun().summary());
  EXPECT_NE(sum.str().find("blocks 1\nevents 6\nreadouts 1\n"), std::string::npos) << sum.str();
  // Slew is amplitude over ramp time: 2.5 / 100 = 0.025.
  EXPECT_NE(sum.str().find("max_slice amplitude=2.5 slew=0.025\n"), std::string::npos) << sum.str();
  // The trailing space makes the match exact, so a value such as 0.5 cannot pass as 0.
  EXPECT_NE(sum.str().find("max_x amplitude=0 "), std::string::npos) << "slice maps to z";
}

// A self-describing dump: the protocol's keys first, events in time order whatever order they were
// added in (ties in play order), each RF pulse with its role and the slice its block was played
// for, and the readout's echo time when the sequence set it.
TEST(TimelineDump, TimeOrderRolesSlicesAndProtocol) {
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  MrProt prot;
  sRF_PULSE_RECT inv("Inv");
  inv.setTypeInversion();
  sRF_PULSE_RECT sat("Sat");
  sat.setTypeSaturation();
  sRF_PULSE_RECT ref("Ref");
  ref.setTypeRefocussing();
  for (sRF_PULSE_RECT* p : {&inv, &sat, &ref}) {
    p->setDuration(100);
    p->setSamples(16);
    p->setFlipAngle(10.0);
    ASSERT_TRUE(p->prepRect(&prot, nullptr));
  }
  sREADOUT adc("ADC");
  adc.prep(4, 10000);
  adc.Mdh().setTimeAfterRFCentre(4100);
  sGRAD_PULSE_TRAP g("G");
  g.set(10, 100, 10, 1.0);

  // Set before the block opens; the RF lines below report this slice, whereas the readout line
  // takes its own slice from its header.
  rec->setSlice(3);
  fRTEBInit(nullptr);
  // Times are added as 600, 400, 0, 200, 0, 700. At the tie on 0 the inversion pulse is added
  // before the gradient, so it must come first in the dump.
  fRTEI(600, nullptr, nullptr, &adc, nullptr, nullptr, nullptr, nullptr);
  fRTEI(400, nullptr, &ref, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEI(0, nullptr, &inv, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEI(200, nullptr, &sat, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEI(0, nullptr, nullptr, nullptr, nullptr, &g, nullptr, nullptr);
  fRTEI(700, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);

  const mrfw::rt::ProtocolKeys keys = {{"kSpace.baseResolution", "256"}, {"te", "[4100,0]"}};
  std::ostringstream os;
  mrfw::rt::writeTimeline(os, rec.lastRun(), &keys);
  std::istringstream in(os.str());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Has to be an ASSERT, because the checks below index up to lines[11].
  ASSERT_EQ(lines.size(), 12u) << os.str(); // version, 2 P, run, M, B, 6 events
  EXPECT_EQ(lines[0], "# mrfw-timeline 1");
  EXPECT_EQ(lines[1], "P kSpace.baseResolution=256");
  EXPECT_EQ(lines[2], "P te=[4100,0]");
  EXPECT_EQ(lines[3].rfind("run ", 0), 0u);
  const char* expected[] = {"E t=0 RF ", "E t=0 G ", "E t=200 RF ", "E t=400 RF ", "E t=600 ADC ", "E t=700 END"};
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[6 + i].rfind(expected[i], 0), 0u) << lines[6 + i];
  EXPECT_NE(lines[6].find(" role=inversion slice=3 id=Inv"), std::string::npos) << lines[6];
  EXPECT_NE(lines[8].find(" role=saturation slice=3 id=Sat"), std::string::npos) << lines[8];
  EXPECT_NE(lines[9].find(" role=refocusing slice=3 id=Ref"), std::string::npos) << lines[9];
  // The te_us field is written only when set; the first test expects seg=0 to be followed directly
  // by centre_line.
  EXPECT_NE(lines[10].find(" seg=0 te_us=4100 centre_line="), std::string::npos) << lines[10];
}

namespace {

// Plays two runs: a readout block, a rotated block, a block left open (abandoned by the next one)
// and a wait; the second run repeats the first run's rotation.
void playTwoRuns(MrProt& prot) {
  sRF_PULSE_RECT rf("Exc");
  rf.setDuration(200);
  rf.setSamples(16);
  rf.setFlipAngle(10.0);
  ASSERT_TRUE(rf.prepRect(&prot, nullptr));
  sREADOUT adc("ADC");
  adc.prep(4, 10000);
  adc.Mdh().setLineCounter(5);
  sGRAD_PULSE_TRAP g("G");
  g.set(10, 100, 10, 1.0);
  sROT_MATRIX m;
  m.dMat[0][0] = 0.5;
  auto& rec = mrfw::rt::recorder();
  for (int run = 0; run < 2; ++run) {
    // A fresh recorder already records into run 0, so only the second pass begins a run, giving
    // ids 0 and 1.
    if (run > 0) rec.beginRun();
    fRTEBInit(nullptr);
    fRTEI(0, nullptr, &rf, nullptr, nullptr, nullptr, nullptr, nullptr);
    fRTEI(300, nullptr, nullptr, &adc, nullptr, nullptr, nullptr, nullptr);
    fRTEI(400, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(fRTEBFinish(), 0x28140001u);
    fRTEBInit(&m, 1);
    fRTEI(0, nullptr, nullptr, nullptr, nullptr, &g, nullptr, nullptr);
    fRTEI(300, nullptr, nullptr, &adc, nullptr, nullptr, nullptr, nullptr); // abandoned: no header shown
    // Opening this block while the previous one has had no fRTEBFinish is what abandons that one.
    fRTEBInit(&m, 0);
    fRTEI(0, nullptr, nullptr, nullptr, &g, nullptr, nullptr, nullptr);
    fRTEI(200, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(fRTEBFinish(), 0x28140001u);
    rec.recordWait(mrfw::rt::BlockKind::TriggerWait, 5000);
  }
}

std::string wholeDump(const mrfw::rt::Recorder& rec, const mrfw::rt::ProtocolKeys& keys) {
  std::ostringstream os;
  const mrfw::rt::ProtocolKeys* pKeys = &keys;
  for (uint32_t id = 0; id < rec.runCount(); ++id) {
    mrfw::rt::writeTimeline(os, rec.run(id), pKeys);
    // The protocol keys go out with the first run only. The streamed loop below does the same, or
    // the two texts would differ.
    pKeys = nullptr;
  }
  return os.str();
}

} // namespace

// The dump written as the run plays is byte for byte the dump of the whole recorded run, and the
// recorder keeps none of the blocks it handed to the stream (their counts and summary stay).
TEST(TimelineDump, StreamedDumpEqualsTheWholeRunAndKeepsNoBlock) {
  const mrfw::rt::ProtocolKeys keys = {{"te", "[4100]"}};
  MrProt prot;
  std::string whole;
  mrfw::rt::Summary wholeTotals;
  {
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    playTwoRuns(prot);
    whole = wholeDump(*rec, keys);
    // Copied out, as the recorder ends with this scope, before the second one is opened.
    wholeTotals = rec->totals();
  }
  // These three guards make sure the text compared later really holds a second run, an abandoned
  // block and a readout header.
  ASSERT_NE(whole.find("run 1 blocks="), std::string::npos) << whole;
  ASSERT_NE(whole.find("kind=abandoned"), std::string::npos) << whole;
  ASSERT_NE(whole.find(" line=5 "), std::string::npos) << whole;

  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  std::stringstream spill;
  mrfw::rt::TimelineStream stream(spill);
  // The lambda holds stream by reference, and stream is destroyed before rec, so the sink is taken
  // off again once the play is over.
  rec->setBlockSink([&stream](const mrfw::rt::BlockView& b) { stream.block(b); }, true);
  playTwoRuns(prot);
  rec->setBlockSink(nullptr, false);
  stream.flush();
  EXPECT_TRUE(rec->blockArena().empty());
  EXPECT_TRUE(rec->eventArena().empty());
  EXPECT_EQ(rec->totals().blocks, wholeTotals.blocks);
  EXPECT_EQ(rec->totals().events, wholeTotals.events);

  std::ostringstream streamed;
  const mrfw::rt::ProtocolKeys* pKeys = &keys;
  for (uint32_t id = 0; id < rec->runCount(); ++id) {
    // The run line states its block count ahead of the blocks, so it can be written only after the
    // run has ended; the blocks wait in spill until then. The recorder still knows the count
    // although its arenas are empty.
    ASSERT_TRUE(stream.writeRun(streamed, spill, id, rec->run(id).blockCount(), pKeys));
    pKeys = nullptr;
  }
  EXPECT_EQ(streamed.str(), whole);

  // clear() forgets the sink: the next recording keeps its blocks and hands none to it.
  long handed = 0;
  rec->setBlockSink([&handed](const mrfw::rt::BlockView&) { ++handed; }, true);
  rec->clear();
  playTwoRuns(prot);
  // Both checks are needed: a zero count alone would also hold if the blocks were dropped without
  // being handed over.
  EXPECT_EQ(handed, 0);
  EXPECT_FALSE(rec->blockArena().empty());
}
