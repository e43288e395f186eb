#pragma once
// Protocol-card element templates (host build only).
//
// One element stands for one card parameter: it finds the parameter's link by tag once, registers
// a handler of one kind on it and keeps the handler the link held before, so that the sequence's
// handler can call its predecessor. Registering the same handler again leaves the kept handler as
// it was, so a handler never becomes its own predecessor. An element never owns its link.
//
// Every register operation returns the kept previous handler of its kind (null when the link held
// none, the tag is null or no card carries it). A null tag is traced; an unknown tag is not, and
// the next registration through the same element searches again. Once an element has its link it
// never searches again, whatever tag is passed.
#ifdef SEQ_REALTIME
#error "protocol-card elements exist only in the host build"
#endif

#include "trace/SeqTrace.h"
#include "uilink/MrUILink.h"
#include "uilink/UILinkSearch.h"

class SeqLim;

template <class L> class UIElement {
public:
  using SetValueHandler = typename L::SetValueHandler;
  using IsAvailableHandler = typename L::IsAvailableHandler;
  using SolveHandler = typename L::SolveHandler;

  UIElement() = default;
  UIElement(const UIElement&) = delete;
  UIElement& operator=(const UIElement&) = delete;

  L* link() const { return m_pLink; }
  SetValueHandler savedSetValueHandler() const { return m_pSetValue; }
  IsAvailableHandler savedIsAvailableHandler() const { return m_pIsAvailable; }
  SolveHandler savedSolveHandler() const { return m_pSolve; }

  SetValueHandler registerSetValueHandler(SeqLim* pSeqLim, const char* pTag, SetValueHandler h) {
    return registerOn(pSeqLim, pTag, nullptr, false, "UIElement::registerSetValueHandler", m_pSetValue,
                      [h](L* p) { return p->registerSetValueHandler(h); }, h);
  }
  SetValueHandler registerElmSetValueHandler(SeqLim* pSeqLim, const char* pTag, SetValueHandler h) {
    return registerOn(pSeqLim, pTag, nullptr, true, "UIElement::registerElmSetValueHandler", m_pSetValue,
                      [h](L* p) { return p->registerSetValueHandler(h); }, h);
  }
  SetValueHandler registerElmSetValueHandler(SeqLim* pSeqLim, const char* pTag, const char* pName,
                                             SetValueHandler h) {
    if (pName == nullptr) pTag = nullptr; // the tag-and-name form needs both
    return registerOn(pSeqLim, pTag, pName, true, "UIElement::registerElmSetValueHandler", m_pSetValue,
                      [h](L* p) { return p->registerSetValueHandler(h); }, h);
  }
  IsAvailableHandler registerIsAvailableHandler(SeqLim* pSeqLim, const char* pTag, IsAvailableHandler h) {
    return registerOn(pSeqLim, pTag, nullptr, false, "UIElement::registerIsAvailableHandler", m_pIsAvailable,
                      [h](L* p) { return p->registerIsAvailableHandler(h); }, h);
  }
  SolveHandler registerSolveHandler(SeqLim* pSeqLim, const char* pTag, SolveHandler h) {
    return registerOn(pSeqLim, pTag, nullptr, false, "UIElement::registerSolveHandler", m_pSolve,
                      [h](L* p) { return p->registerSolveHandler(h); }, h);
  }
  SolveHandler registerElmSolveHandler(SeqLim* pSeqLim, const char* pTag, SolveHandler h) {
    return registerOn(pSeqLim, pTag, nullptr, true, "UIElement::registerElmSolveHandler", m_pSolve,
                      [h](L* p) { return p->registerSolveHandler(h); }, h);
  }

protected:
  // The steps every registration shares: tag check (traced), one search, registration, and the
  // kept predecessor, which the same handler registered again does not replace.
  template <class F, class Install>
  F registerOn(SeqLim* pSeqLim, const char* pTag, const char* pName, bool bElement, const char* pszOperation,
               F& rSlot, Install install, F h) {
    if (pTag == nullptr) {
      SEQ_TRACE_ERROR("%s: No valid tag specified for UI paramter.", pszOperation);
      return nullptr;
    }
    if (m_pLink == nullptr) {
      m_pLink = bElement ? _searchElm<L>(pSeqLim, pTag, pName) : _search<L>(pSeqLim, pTag);
    }
    if (m_pLink == nullptr) return nullptr;
    F previous = install(m_pLink);
    if (previous != h) rSlot = previous;
    return rSlot;
  }

private:
  L* m_pLink = nullptr;
  IsAvailableHandler m_pIsAvailable = nullptr;
  SolveHandler m_pSolve = nullptr;
  SetValueHandler m_pSetValue = nullptr;
};

// An element of a numeric parameter, with the kept get-limits handler.
template <class L> class UILimitedElement : public UIElement<L> {
public:
  using GetLimitsHandler = typename L::GetLimitsHandler;

  GetLimitsHandler savedGetLimitsHandler() const { return m_pGetLimits; }

  GetLimitsHandler registerGetLimitsHandler(SeqLim* pSeqLim, const char* pTag, GetLimitsHandler h) {
    return this->registerOn(pSeqLim, pTag, nullptr, false, "UILimitedElement::registerGetLimitsHandler",
                            m_pGetLimits, [h](L* p) { return p->registerGetLimitsHandler(h); }, h);
  }
  GetLimitsHandler registerElmGetLimitsHandler(SeqLim* pSeqLim, const char* pTag, GetLimitsHandler h) {
    return this->registerOn(pSeqLim, pTag, nullptr, true, "UILimitedElement::registerElmGetLimitsHandler",
                            m_pGetLimits, [h](L* p) { return p->registerGetLimitsHandler(h); }, h);
  }

private:
  GetLimitsHandler m_pGetLimits = nullptr;
};

// An element of a selection parameter, with the kept get-options handler.
template <class L> class UISelectionElement : public UIElement<L> {
public:
  using GetOptionsHandler = typename L::GetOptionsHandler;

  GetOptionsHandler savedGetOptionsHandler() const { return m_pGetOptions; }

  GetOptionsHandler registerGetOptionsHandler(SeqLim* pSeqLim, const char* pTag, GetOptionsHandler h) {
    return this->registerOn(pSeqLim, pTag, nullptr, false, "UISelectionElement::registerGetOptionsHandler",
                            m_pGetOptions, [h](L* p) { return p->registerGetOptionsHandler(h); }, h);
  }

private:
  GetOptionsHandler m_pGetOptions = nullptr;
};
