// ulmrik's protocol-card object after Init through the host's sequence wrapper: the handlers it
// registers (kept predecessors, registering twice), the parameter that is never offered, the
// multiple-series availability by dimension, the TR limits without the forbidden intervals, and
// the conflict solvers reached through the links.
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik.h"
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik_UI.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sbb/SUForbidden.h"
#include "seqif/Sequence.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using SEQ_ULMRIK::UlmrikUI;

struct UlmrikCard : ::testing::Test {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  SEQ_ULMRIK::Ulmrik u;
  std::unique_ptr<Sequence> seq;

  // A link the standard parameters lack is created before Init, as a host whose cards carry it.
  void SetUp() override {
    mrfw::trace::setEcho(false);
    (void)_create<UlmrikUI::BoolLink>(&lim, "flt_prescan_normalize_prop_unfiltered_images", 0);
    seq = std::make_unique<Sequence>(&u, lim, expo);
    ASSERT_FALSE(mrfw::isFailure(seq->initialize()));
    prot = mrfw::tools::buildDefaultProtocol(lim);
    prot.tr()[0] = 30000;
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  template <class L> L* link(const char* tag) { return _search<L>(&lim, tag); }
};

TEST_F(UlmrikCard, RegistersOnTheParametersAndKeepsTheirPredecessors) {
  UlmrikUI* ui = u.getUI();
  ASSERT_NE(ui, nullptr);
  for (const auto* e : {&ui->m_Matrix, &ui->m_Ips}) EXPECT_NE(e->link(), nullptr);
  for (const auto* e : {&ui->m_SlThick, &ui->m_PhRes, &ui->m_SlRes, &ui->m_ReadoutFOV, &ui->m_PhaseFOV, &ui->m_BW})
    EXPECT_NE(e->link(), nullptr);
  for (const auto* e : {&ui->m_FatSat, &ui->m_H2OSat, &ui->m_GradMode, &ui->m_RFType, &ui->m_FlowComp, &ui->m_Dim,
                        &ui->m_MultipleSeries})
    EXPECT_NE(e->link(), nullptr);
  EXPECT_NE(ui->m_TR.link(), nullptr);
  EXPECT_NE(ui->m_TR.savedGetLimitsHandler(), nullptr); // the standard TR limits
  // Registering again keeps the first predecessors (never the handlers themselves).
  const auto trPrev = ui->m_TR.savedGetLimitsHandler();
  const auto matrixPrev = ui->m_Matrix.savedSolveHandler();
  EXPECT_EQ(ui->registerUI(&lim), 0x28140002u);
  EXPECT_EQ(ui->m_TR.savedGetLimitsHandler(), trPrev);
  EXPECT_EQ(ui->m_Matrix.savedSolveHandler(), matrixPrev);
}

TEST_F(UlmrikCard, AvailabilityOfTheUnfilteredNormalizeAndMultipleSeries) {
  auto* normalize = link<UlmrikUI::BoolLink>("flt_prescan_normalize_prop_unfiltered_images");
  auto* series = link<UlmrikUI::SelLink>("multiple_series");
  ASSERT_NE(normalize, nullptr);
  ASSERT_NE(series, nullptr);
  for (long dim : {long(SEQ::DIM_2), long(SEQ::DIM_3)}) {
    prot.kSpace().dimension(dim);
    EXPECT_FALSE(normalize->isAvailable(0)) << dim;
    // The limits offer multiple-series options 4 and 1: available in 2D, never in 3D.
    EXPECT_EQ(series->isAvailable(0), dim == SEQ::DIM_2) << dim;
  }
}

TEST_F(UlmrikCard, TRLimitsLeaveOutTheForbiddenIntervals) {
  auto* tr = link<UlmrikUI::DoubleLink>("tr");
  ASSERT_NE(tr, nullptr);
  std::vector<MrLimit<double>> plain;
  unsigned long verify = 0;
  ASSERT_TRUE(u.getUI()->m_TR.savedGetLimitsHandler()(tr, plain, verify, 0));
  SUForbidden::mrfw_setTable(1, {{30.0, 40.0}});
  ASSERT_TRUE(seq->prepare(&prot));
  std::vector<MrLimit<double>> restricted;
  ASSERT_TRUE(tr->getLimits(restricted, verify, 0));
  ASSERT_FALSE(restricted.empty());
  for (const auto& r : restricted) {
    for (long k = 0; k < r.count; ++k) {
      const double v = r.first + double(k) * r.inc;
      EXPECT_FALSE(v > 30.0 && v < 40.0) << v;
    }
  }
  EXPECT_NE(restricted.size(), plain.size());
}

// A conflict on a selection or number parameter goes to the framework's solvers: a fat
// saturation the 3D protocol refuses is solved, with an answer, and the protocol prepares again.
TEST_F(UlmrikCard, ConflictsGoToTheFrameworkSolvers) {
  auto* fat = link<UlmrikUI::SelLink>("fat_sat");
  ASSERT_NE(fat, nullptr);
  ASSERT_TRUE(seq->prepare(&prot)) << "default protocol";
  const MrProt before = prot;
  prot.preparationPulses().fatSuppression(1);
  ASSERT_FALSE(seq->prepare(&prot));
  intptr_t list[100] = {};
  const unsigned answer = fat->solve(list, nullptr, &before, 0);
  EXPECT_NE(answer, 0u);
}

} // namespace
