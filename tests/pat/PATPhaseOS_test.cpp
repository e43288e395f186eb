// The phase-oversampling rule of the reference-scan-mode handler: registry limits read once per
// process (this executable has only this test, so the first read happens here).
#include "RuDaviduz/MrImaging/seq/common/TamrixHandlers.h"
#include "limits/SeqLim.h"
#include "os/Registry.h"
#include "protocol/MrProt.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

namespace {

const std::string kKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\ExamUI\\ParamCards";

TEST(PATPhaseOS, LimitsFromTheRegistryReadOncePerProcess) {
  mrfw::reg::setDword(kKey, "ExtraPhOSMax", 20);
  mrfw::reg::setDword(kKey, "ExtraPhOSMax_SEG", 30);
  MrProt prot;
  SeqLim lim;
  mrfw::ui::links(lim).setProtocol(&prot);
  MrUILinkBase* pLink = _search<MrUILinkLimited<long>>(&lim, "matrix");
  ASSERT_NE(pLink, nullptr);

  lim.setPELines(64, 512, 2, 256); // a plain increment kind
  EXPECT_DOUBLE_EQ(_getExtraPhOSMax(pLink), 20.0);
  for (long lIncMode : {4L, 5L, 6L, 7L, 8L, 10L}) {
    lim.setPELines(64, 512, lIncMode, 256);
    EXPECT_DOUBLE_EQ(_getExtraPhOSMax(pLink), 30.0) << lIncMode;
  }
  lim.setPELines(64, 512, 9, 256);
  EXPECT_DOUBLE_EQ(_getExtraPhOSMax(pLink), 20.0);

  // Read once: a later change of the registry is not seen.
  mrfw::reg::setDword(kKey, "ExtraPhOSMax", 50);
  EXPECT_DOUBLE_EQ(_getExtraPhOSMax(pLink), 20.0);

  // Oversampling above the reference by at most 20 %.
  prot.kSpace().refPhaseOversampling(0.1);
  prot.kSpace().phaseOversampling(0.3);
  EXPECT_TRUE(_isPhOSAllowed(pLink));
  prot.kSpace().phaseOversampling(0.35);
  EXPECT_FALSE(_isPhOSAllowed(pLink));
  prot.kSpace().phaseOversampling(-0.1);
  EXPECT_FALSE(_isPhOSAllowed(pLink));
  // A phase-encoding limit the card does not show restricts nothing.
  lim.getPELines().setDisplayMode(1);
  prot.kSpace().phaseOversampling(0.9);
  EXPECT_TRUE(_isPhOSAllowed(pLink));
}

} // namespace
