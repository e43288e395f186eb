// sarvik's excitation pulse: the family, duration, samples and asymmetry by RF pulse type, scanner
// and flip angle, the slab thickness, the non-selective rectangle and the refusals.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PulseRow {
  const char* name;
  long rfType;
  bool corsa;
  double flip;
  long duration, samples;
  double asymmetry;
  const char* family;
  double thicknessFactor;
};

TEST(SarvikExcitationPulse, SlabSelectiveTable) {
  const PulseRow rows[] = {
      {"fast, flip 20 exactly: opt200", 1, false, 20.0, 400, 200, 0.87, "angio3d-40deg.lurena3d-opt200", 1.0},
      {"fast, flip 20.5: fast family", 1, false, 20.5, 400, 200, 0.734, "angio3d-40deg.lurena3d_fast_200", 1.0},
      {"fast on the other scanner, flip 15", 1, true, 15.0, 600, 300, 0.87, "angio3d-40deg.lurena3d-opt200", 1.0},
      {"fast on the other scanner, flip 30", 1, true, 30.0, 1200, 600, 0.87, "angio3d-40deg.lurena3d-opt200", 1.0},
      {"fast on the other scanner, flip 31", 1, true, 31.0, 800, 400, 0.734, "angio3d-40deg.lurena3d_fast_200", 1.0},
      {"normal, flip 12", 2, false, 12.0, 500, 200, 0.87, "angio3d-40deg.lurena3d-opt200", 1.0},
      {"normal on the other scanner, flip 25", 2, true, 25.0, 1600, 800, 0.87, "angio3d-40deg.lurena3d-opt200", 1.0},
      {"type 8: 0.9 of the slab", 8, false, 12.0, 1536, 512, 0.867, "angio3d-40deg.angio3d-20deg", 0.9},
  };
  for (const PulseRow& r : rows) {
    SCOPED_TRACE(r.name);
    mrfw::cfg::system().corsa = r.corsa;
    MrProt prot;
    prot.sliceSeries().size(1);
    prot.sliceSeries().front().thickness(80.0);
    prot.flipAngle(r.flip);
    prot.txSpec().rfPulseType(r.rfType);
    SeqLim lim;
    SeqExpo expo;
    Quendo q;
    sRF_PULSE* pRF = nullptr;
    ASSERT_EQ(q.fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), 0x28140002);
    ASSERT_NE(pRF, nullptr);
    EXPECT_EQ(pRF->getDuration(), r.duration);
    EXPECT_EQ(pRF->getSamples(), r.samples);
    EXPECT_DOUBLE_EQ(pRF->getAsymmetry(), r.asymmetry);
    auto* pExt = dynamic_cast<sRF_PULSE_EXT*>(pRF);
    ASSERT_NE(pExt, nullptr);
    EXPECT_EQ(std::string(pExt->getFamilyName()), r.family);
    EXPECT_DOUBLE_EQ(pRF->getThickness(), 80.0 * r.thicknessFactor);
  }
  mrfw::cfg::system().corsa = false;
}

TEST(SarvikExcitationPulse, NonSelectiveAndRefusals) {
  MrProt prot;
  prot.sliceSeries().size(1);
  prot.txSpec().excitation(SEQ::EXCITATION_VOLUME_SELECTIVE);
  SeqLim lim;
  SeqExpo expo;
  Quendo q;
  sRF_PULSE* pRF = nullptr;
  ASSERT_EQ(q.fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), 0x28140002);
  ASSERT_NE(pRF, nullptr);
  EXPECT_EQ(pRF->getDuration(), 300);
  EXPECT_EQ(pRF->getSamples(), 50);
  EXPECT_DOUBLE_EQ(pRF->getThickness(), 10000.0);

  prot.txSpec().excitation(SEQ::EXCITATION_SLICE_SELECTIVE);
  prot.txSpec().rfPulseType(4);
  pRF = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(q.fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), 0xee14000d);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("fSelectAndPrepRFPulse: Undefined rf mode = 4  "), std::string::npos) << out;
  EXPECT_EQ(pRF, nullptr);
}

// The angiography type (never chosen by this plug-in, reached by a derived object): its own
// pulses by pulse type, the bandwidth choosing the shorter one, and no non-selective excitation.
class AngiographyType : public Quendo {
public:
  AngiographyType() { m_eSequenceType = 0; }
};

TEST(SarvikExcitationPulse, AngiographyTypePulses) {
  struct Row {
    const char* name;
    long rfType;
    double bandwidth;
    long duration, samples;
    double asymmetry;
    const char* family;
  };
  const Row rows[] = {
      {"type 1 below 1000 Hz/pixel", 1, 999.0, 450, 300, 0.8, "angio3d-40deg.angio3d-40deg"},
      {"type 1 at 1000 Hz/pixel", 1, 1000.0, 300, 300, 0.8, "angio3d-40deg.angio3d-40deg"},
      {"type 2", 2, 500.0, 512, 512, 0.5, "F3DA.ALPHA_30A2_1"},
      {"type 4", 4, 500.0, 1650, 300, 0.8, "angio3d-40deg.angio3d-40deg"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot;
    prot.sliceSeries().size(1);
    prot.sliceSeries().front().thickness(60.0);
    prot.flipAngle(25.0);
    prot.txSpec().rfPulseType(r.rfType);
    SeqLim lim;
    prot.bandWidthPerPixel(lim.getReadoutOSFactor())[0] = r.bandwidth;
    SeqExpo expo;
    AngiographyType q;
    sRF_PULSE* pRF = nullptr;
    ASSERT_EQ(q.fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), 0x28140002);
    ASSERT_NE(pRF, nullptr);
    EXPECT_EQ(pRF->getDuration(), r.duration);
    EXPECT_EQ(pRF->getSamples(), r.samples);
    EXPECT_DOUBLE_EQ(pRF->getAsymmetry(), r.asymmetry);
    EXPECT_EQ(std::string(dynamic_cast<sRF_PULSE_EXT*>(pRF)->getFamilyName()), r.family);
    EXPECT_DOUBLE_EQ(pRF->getThickness(), 60.0);
  }
  MrProt prot;
  prot.sliceSeries().size(1);
  prot.txSpec().excitation(SEQ::EXCITATION_VOLUME_SELECTIVE);
  SeqLim lim;
  SeqExpo expo;
  AngiographyType q;
  sRF_PULSE* pRF = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(q.fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), 0xee14000d);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Non sliceselective excitation is not supported for this sequence: 0  "), std::string::npos) << out;
}

} // namespace

