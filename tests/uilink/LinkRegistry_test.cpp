// The link registry's walk: every link made, once, in the order made, with its key and kind.
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "uilink/MrUILink.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using mrfw::ui::LinkKind;
using Seen = std::vector<std::pair<std::string, LinkKind>>;

Seen walk(const mrfw::ui::LinkRegistry& reg) {
  Seen seen;
  reg.forEach([&](const std::string& key, LinkKind kind, MrUILinkBase&) { seen.emplace_back(key, kind); });
  return seen;
}

struct LinkRegistryTest : ::testing::Test {
  SeqLim lim;
  MrProt prot;
  void SetUp() override { mrfw::ui::links(lim).setProtocol(&prot); }
};

TEST_F(LinkRegistryTest, WalkGivesEachLinkOnceInTheOrderMadeWithItsKeyAndKind) {
  auto& reg = mrfw::ui::links(lim);
  EXPECT_TRUE(walk(reg).empty());

  auto ct = _create<MrUILinkLimited<long>>(&lim, "ct_sms", 3);
  ASSERT_TRUE(ct);
  ASSERT_NE(_search<MrUILinkLimited<double>>(&lim, "te.1"), nullptr);      // kept under "te"
  ASSERT_NE(_searchElm<MrUILinkLimited<long>>(&lim, "sg", "size"), nullptr); // "sg/size"
  ASSERT_NE(_search<MrUILinkArray>(&lim, "te"), nullptr);                   // "te[]"
  ASSERT_NE(_create<MrUILinkSelection<bool>>(&lim, "adj_freq", 0).link(), nullptr);

  // Found or created again: the same links, nothing new. A standard tag created yields its
  // standard link; an unknown tag searched makes nothing.
  EXPECT_EQ(_create<MrUILinkLimited<long>>(&lim, "ct_sms", 0).link(), ct.link());
  EXPECT_NE(_search<MrUILinkLimited<double>>(&lim, "te.0"), nullptr);
  EXPECT_NE(_create<MrUILinkLimited<double>>(&lim, "te", 0).link(), nullptr);
  EXPECT_EQ(_search<MrUILinkLimited<long>>(&lim, "no_such_tag"), nullptr);

  const Seen expected = {{"ct_sms", LinkKind::LimitedLong},
                         {"te", LinkKind::LimitedDouble},
                         {"sg/size", LinkKind::LimitedLong},
                         {"te[]", LinkKind::Array},
                         {"adj_freq", LinkKind::SelectionBool}};
  EXPECT_EQ(walk(reg), expected);
  EXPECT_EQ(reg.size(), expected.size());

  // The walk hands out the links themselves: created ones carry no standard row, and keep their
  // position.
  reg.forEach([&](const std::string& key, LinkKind, MrUILinkBase& link) {
    EXPECT_EQ(link.mrfw_standard() == nullptr, key == "ct_sms" || key == "adj_freq") << key;
    if (key == "ct_sms") {
      EXPECT_EQ(&link, ct.link());
    }
  });
  EXPECT_EQ(ct.link()->position(), 3);
}

TEST_F(LinkRegistryTest, UnknownTagsAreKeptUntilCreated) {
  auto& reg = mrfw::ui::links(lim);
  EXPECT_EQ(_search<MrUILinkLimited<long>>(&lim, "no_such_tag.2"), nullptr);
  EXPECT_EQ(_searchElm<MrUILinkLimited<long>>(&lim, "sg", "no_such_element"), nullptr);
  EXPECT_EQ(_search<MrUILinkSelection<bool>>(&lim, "seq_wip1"), nullptr);
  EXPECT_EQ(_search<MrUILinkLimited<long>>(&lim, "no_such_tag"), nullptr); // once only
  // Known tags, also one asked for with another link type or as an array it is not, are not
  // unknown.
  EXPECT_EQ(_search<MrUILinkLimited<long>>(&lim, "te.0"), nullptr);
  EXPECT_EQ(_search<MrUILinkArray>(&lim, "segments"), nullptr);
  EXPECT_NE(_search<MrUILinkLimited<long>>(&lim, "trig_win"), nullptr);
  EXPECT_EQ(reg.unknownTags(), (std::vector<std::string>{"no_such_tag", "sg/no_such_element", "seq_wip1"}));

  // A tag created after its search is known from then on.
  ASSERT_NE(_create<MrUILinkSelection<bool>>(&lim, "seq_wip1", 0).link(), nullptr);
  ASSERT_NE(_create<MrUILinkArray>(&lim, "no_such_tag", 0).link(), nullptr);
  EXPECT_EQ(reg.unknownTags(), (std::vector<std::string>{"sg/no_such_element"}));
}

TEST_F(LinkRegistryTest, LinksMadeDuringTheWalkAreNotVisitedButKept) {
  auto& reg = mrfw::ui::links(lim);
  ASSERT_TRUE(_create<MrUILinkLimited<long>>(&lim, "own_a", 0));
  ASSERT_TRUE(_create<MrUILinkLimited<long>>(&lim, "own_b", 0));

  // Each visit makes more links (as a handler asked during a listing may): the walk neither
  // visits them nor loses its place as the registry grows.
  std::vector<std::string> visited;
  int made = 0;
  reg.forEach([&](const std::string& key, LinkKind, MrUILinkBase&) {
    visited.push_back(key);
    for (int k = 0; k < 20; ++k) {
      ASSERT_TRUE(_create<MrUILinkLimited<long>>(&lim, ("made_" + std::to_string(made++)).c_str(), 0));
    }
  });
  EXPECT_EQ(visited, (std::vector<std::string>{"own_a", "own_b"}));
  EXPECT_EQ(walk(reg).size(), 42u);
  EXPECT_EQ(walk(reg).back().first, "made_39");
}

} // namespace
