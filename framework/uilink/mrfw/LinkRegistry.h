#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// The card links of one limits object (SeqLim::mrfw_links, created on first use by links()).
// Keys are tags; an element of a structured parameter is kept under "tag/element"; an array
// parameter as a whole (MrUILinkArray) under "tag[]". "tag.i" names element i of an array
// parameter, which is the tag's own link (its handlers receive the element index).
// Standard tags are made from the standard table on first search; other tags exist only once
// created.
#include "uilink/MrUILink.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mrfw::ui {

enum class LinkKind { LimitedLong, LimitedDouble, SelectionBool, SelectionUnsigned, Array, String };

template <class T> struct LinkKindOf;
template <> struct LinkKindOf<MrUILinkLimited<long>> { static constexpr LinkKind value = LinkKind::LimitedLong; };
template <> struct LinkKindOf<MrUILinkLimited<double>> { static constexpr LinkKind value = LinkKind::LimitedDouble; };
template <> struct LinkKindOf<MrUILinkSelection<bool>> { static constexpr LinkKind value = LinkKind::SelectionBool; };
template <> struct LinkKindOf<MrUILinkSelection<unsigned>> {
  static constexpr LinkKind value = LinkKind::SelectionUnsigned;
};
template <> struct LinkKindOf<MrUILinkArray> { static constexpr LinkKind value = LinkKind::Array; };
template <> struct LinkKindOf<MrUILinkString> { static constexpr LinkKind value = LinkKind::String; };

class LinkRegistry {
public:
  explicit LinkRegistry(SeqLim& rSeqLim);
  ~LinkRegistry();
  LinkRegistry(const LinkRegistry&) = delete;
  LinkRegistry& operator=(const LinkRegistry&) = delete;

  // The link of a tag ("te", "te.0") or of an element of a structured parameter (pElement not
  // null: "sg", "size"); wantArray asks for the array parameter as a whole. Standard links are made
  // on first search; null for an unknown tag.
  MrUILinkBase* find(std::string_view tag, const char* pElement = nullptr, bool wantArray = false);
  // The existing link of the tag, else a new link of the kind without handlers at the position.
  MrUILinkBase* create(std::string_view tag, LinkKind kind, long lPosition);

  // The protocol the card edits: the one given (lent), else one the registry owns.
  MrProt& prot();
  void setProtocol(MrProt* pProt) { m_pProt = pProt; }
  SeqLim& seqLimits() const { return m_rSeqLim; }
  Sequence* sequence() const;

  // Number of links made so far (tests).
  std::size_t size() const { return m_links.size(); }

  // The tags searched so far that neither the standard table knows nor a creation made (keys as
  // above), in the order first searched; a tag created after its search is left out.
  std::vector<std::string> unknownTags() const;

  // Calls f for every link made so far, in the order they were made, with the key it is kept under
  // ("te", "sg/size", "te[]", "ct_sms") and its kind. Links made while f runs are not visited.
  using Visitor = std::function<void(const std::string& key, LinkKind kind, MrUILinkBase& link)>;
  void forEach(const Visitor& f) const;

private:
  struct Made {
    const std::string* key; // the key in m_links
    LinkKind kind;
    MrUILinkBase* link;
  };
  MrUILinkBase* add(std::string key, LinkKind kind, std::unique_ptr<MrUILinkBase> pLink);

  SeqLim& m_rSeqLim;
  MrProt* m_pProt = nullptr;
  std::unique_ptr<MrProt> m_pOwnProt;
  std::map<std::string, std::unique_ptr<MrUILinkBase>, std::less<>> m_links;
  std::vector<Made> m_order; // m_links in the order made
  std::vector<std::string> m_unknown; // tags searched without a link, in the order first searched
};

// The registry of the limits, made on first use.
LinkRegistry& links(SeqLim& rSeqLim);

// Makes a link of the kind without handlers.
std::unique_ptr<MrUILinkBase> makeLink(LinkKind kind, LinkRegistry& rRegistry, const std::string& tag, long lPosition);

} // namespace mrfw::ui
