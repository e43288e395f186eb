/*
 * Keeps the card links of one limits object in a map and makes them on demand. A search reduces
 * the tag to its base, forms the map key from tag, element and array flag, and on a miss builds
 * the link from the standard table, attaches its row and installs the default handlers before the
 * link is stored. Creation goes through the same search first, so a standard tag gets its standard
 * link. The map owns the links, while a second list of pointers into it remembers the order they
 * were made in.
 */
#include "uilink/mrfw/LinkRegistry.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "uilink/mrfw/StandardParams.h"

#include <algorithm>
#include <cctype>

namespace mrfw::ui {

namespace {

// "te.0" -> "te"; a tag without an all-digit suffix stays as it is.
std::string_view baseTag(std::string_view tag) {
  // The last dot counts, and a dot at either end leaves the tag whole: "a.1.2" gives "a.1", while
  // ".0" and "te." stay as they are.
  const auto dot = tag.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == tag.size() || dot == 0) return tag;
  for (std::size_t i = dot + 1; i < tag.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(tag[i]))) return tag;
  return tag.substr(0, dot);
}

std::string key(std::string_view tag, const char* pElement, bool wantArray) {
  std::string k(tag);
  if (pElement) {
    k += '/';
    k += pElement;
  }
  if (wantArray) k += "[]";
  return k;
}

} // namespace

std::unique_ptr<MrUILinkBase> makeLink(LinkKind kind, LinkRegistry& rRegistry, const std::string& tag, long lPosition) {
  switch (kind) {
  case LinkKind::LimitedLong: return std::make_unique<MrUILinkLimited<long>>(rRegistry, tag, lPosition);
  case LinkKind::LimitedDouble: return std::make_unique<MrUILinkLimited<double>>(rRegistry, tag, lPosition);
  case LinkKind::SelectionBool: return std::make_unique<MrUILinkSelection<bool>>(rRegistry, tag, lPosition);
  case LinkKind::SelectionUnsigned: return std::make_unique<MrUILinkSelection<unsigned>>(rRegistry, tag, lPosition);
  case LinkKind::Array: return std::make_unique<MrUILinkArray>(rRegistry, tag, lPosition);
  case LinkKind::String: return std::make_unique<MrUILinkString>(rRegistry, tag, lPosition);
  }
  return nullptr;
}

LinkRegistry::LinkRegistry(SeqLim& rSeqLim) : m_rSeqLim(rSeqLim) {}
LinkRegistry::~LinkRegistry() = default;

MrProt& LinkRegistry::prot() {
  // A lent protocol wins; the registry's own one is built at the first call without a lent one and
  // is then kept.
  if (m_pProt) return *m_pProt;
  if (!m_pOwnProt) m_pOwnProt = std::make_unique<MrProt>();
  return *m_pOwnProt;
}

Sequence* LinkRegistry::sequence() const { return m_rSeqLim.mrfw_sequence(); }

MrUILinkBase* LinkRegistry::find(std::string_view tag, const char* pElement, bool wantArray) {
  const std::string_view base = baseTag(tag);
  const std::string k = key(base, pElement, wantArray);
  if (auto it = m_links.find(k); it != m_links.end()) return it->second.get();

  const StandardParam* pRow = findStandardParam(base, pElement);
  if (pRow == nullptr) {
    const std::string unknown = key(base, pElement, false);
    // An unknown key is noted once and without the array mark, so a search for the tag and one for
    // its array share an entry.
    if (std::find(m_unknown.begin(), m_unknown.end(), unknown) == m_unknown.end()) m_unknown.push_back(unknown);
    return nullptr;
  }
  if (wantArray && !pRow->array) return nullptr;
  std::unique_ptr<MrUILinkBase> pLink =
      makeLink(wantArray ? LinkKind::Array : pRow->kind, *this, std::string(base), 0);
  // The row goes in before the handlers, which read it back through the link when they run.
  pLink->mrfw_setStandard(pRow);
  if (wantArray)
    installDefaultArrayHandlers(static_cast<MrUILinkArray&>(*pLink), *pRow);
  else
    installDefaultHandlers(*pLink, *pRow);
  return add(k, wantArray ? LinkKind::Array : pRow->kind, std::move(pLink));
}

MrUILinkBase* LinkRegistry::create(std::string_view tag, LinkKind kind, long lPosition) {
  const bool wantArray = kind == LinkKind::Array;
  // A miss here also notes the tag as unknown; unknownTags leaves it out once the new link is
  // stored.
  if (MrUILinkBase* pExisting = find(tag, nullptr, wantArray)) return pExisting;
  const std::string_view base = baseTag(tag);
  return add(key(base, nullptr, wantArray), kind, makeLink(kind, *this, std::string(base), lPosition));
}

MrUILinkBase* LinkRegistry::add(std::string k, LinkKind kind, std::unique_ptr<MrUILinkBase> pLink) {
  const auto [it, inserted] = m_links.emplace(std::move(k), std::move(pLink));
  // Map nodes keep their addresses as the map grows, so the pointers to key and link stay valid.
  if (inserted) m_order.push_back({&it->first, kind, it->second.get()});
  return it->second.get();
}

std::vector<std::string> LinkRegistry::unknownTags() const {
  std::vector<std::string> v;
  for (const std::string& tag : m_unknown)
    if (m_links.count(tag) == 0 && m_links.count(tag + "[]") == 0) v.push_back(tag);
  return v;
}

void LinkRegistry::forEach(const Visitor& f) const {
  // By index and by copy: f may make links, which grows m_order.
  for (std::size_t i = 0, n = m_order.size(); i < n; ++i) {
    const Made made = m_order[i];
    f(*made.key, made.kind, *made.link);
  }
}

LinkRegistry& links(SeqLim& rSeqLim) {
  if (!rSeqLim.mrfw_links) rSeqLim.mrfw_links = std::make_shared<LinkRegistry>(rSeqLim);
  return *rSeqLim.mrfw_links;
}

} // namespace mrfw::ui
