#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// Finding and creating card links by tag, through the limits or from another link:
//
//   auto* pTE  = _search<MrUILinkLimited<double>>(pSeqLim, "te.0");     // element 0 of "te"
//   auto* pSeg = _search<MrUILinkLimited<long>>(pLink, "segments", 0, 0);
//   auto* pSize = _searchElm<MrUILinkLimited<long>>(pSeqLim, "sg", "size");
//   auto* pArr = _searchElm<MrUILinkLimited<double>>(pSeqLim, "te", nullptr); // value(v, i): element i
//   auto h = _create<MrUILinkLimited<long>>(pSeqLim, "ct_sms", 0);
//   MrUILinkLimited<long>* pNew = h.link();
//   h.release();
//
// Each yields null when the tag is unknown or its link has another type.
#include "uilink/MrUILink.h"
#include "uilink/mrfw/LinkRegistry.h"

namespace mrfw::ui {

// What _create yields: the link (null when the tag exists with another link type) and release(),
// which gives the creation record back (the registry keeps the link, so it does nothing else).
template <class T> class LinkHolder {
public:
  explicit LinkHolder(T* pLink) : m_pLink(pLink) {}
  T* link() const { return m_pLink; }
  void release() {}
  explicit operator bool() const { return m_pLink != nullptr; }
  // Lets callers write holder->link() as well.
  const LinkHolder* operator->() const { return this; }
  LinkHolder* operator->() { return this; }

private:
  T* m_pLink;
};

template <class T> T* searchIn(SeqLim* pSeqLim, const char* pTag, const char* pElement) {
  if (pSeqLim == nullptr || pTag == nullptr) return nullptr;
  constexpr bool wantArray = std::is_same_v<T, MrUILinkArray>;
  return dynamic_cast<T*>(links(*pSeqLim).find(pTag, pElement, wantArray));
}

} // namespace mrfw::ui

// The index and the search mode are the host's and do not change the result.
template <class T> T* _search(SeqLim* pSeqLim, const char* pTag, long /*lIndex*/ = 0, long /*lMode*/ = 0) {
  return mrfw::ui::searchIn<T>(pSeqLim, pTag, nullptr);
}
template <class T> T* _search(MrUILinkBase* pLink, const char* pTag, long lIndex = 0, long lMode = 0) {
  return pLink ? _search<T>(&pLink->seqLimits(), pTag, lIndex, lMode) : nullptr;
}
// The named element of a structured parameter; a null name gives the parameter itself.
template <class T> T* _searchElm(SeqLim* pSeqLim, const char* pTag, const char* pName) {
  return mrfw::ui::searchIn<T>(pSeqLim, pTag, pName);
}
template <class T> T* _searchElm(MrUILinkBase* pLink, const char* pTag, const char* pName) {
  return pLink ? _searchElm<T>(&pLink->seqLimits(), pTag, pName) : nullptr;
}
// A new parameter at a card position; the same tag again yields the existing link.
template <class T> mrfw::ui::LinkHolder<T> _create(SeqLim* pSeqLim, const char* pTag, long lPosition) {
  if (pSeqLim == nullptr || pTag == nullptr) return mrfw::ui::LinkHolder<T>(nullptr);
  MrUILinkBase* p = mrfw::ui::links(*pSeqLim).create(pTag, mrfw::ui::LinkKindOf<T>::value, lPosition);
  return mrfw::ui::LinkHolder<T>(dynamic_cast<T*>(p));
}
