#pragma once
// Protocol-card container of the angiography sequence. On the host, registerUI installs the
// sequence's card handlers (a_mekano_UI.cpp) and keeps, per link, the handler each one replaced;
// the handlers reach these predecessors through the link's sequence. The real-time build has no
// cards: registerUI does nothing there.
#ifndef SEQ_REALTIME
#include "uilink/MrUILink.h"

#include <map>
#endif

class SeqLim;

class UIContainer {
public:
  UIContainer() = default;
  virtual ~UIContainer() = default;
  UIContainer(const UIContainer&) = delete;
  UIContainer& operator=(const UIContainer&) = delete;

  // Registers the card handlers on the links the limits carry (skipping the others); with
  // bWithTimeToCenterSetValue also the time-to-centre set-value handler. Registering again on the
  // same limits keeps the first predecessors, so no handler becomes its own. True.
  virtual bool registerUI(SeqLim* pSeqLim, bool bWithTimeToCenterSetValue);
  // Whether the handlers sit on these limits' links already. A second Init then registers
  // nothing, the parallel-imaging handlers below ours included: registered again, those would keep
  // our handler as their predecessor while ours keeps theirs, and each edit would recurse.
  bool isRegisteredOn(const SeqLim* pSeqLim) const { return pSeqLim != nullptr && pSeqLim == m_pRegisteredOn; }

#ifndef SEQ_REALTIME
  // Kept predecessors by link (null: none kept).
  template <class F> struct Slots {
    std::map<const MrUILinkBase*, F> m;
    F get(const MrUILinkBase* p) const {
      auto it = m.find(p);
      return it == m.end() ? nullptr : it->second;
    }
    // Keeps what the link replaced, unless that is the new handler itself.
    void keep(const MrUILinkBase* p, F replaced, F own) {
      if (p != nullptr && replaced != own) m[p] = replaced;
    }
  };
  Slots<MrUILinkSelection<bool>::SetValueHandler> m_BoolSet;
  Slots<MrUILinkLimited<long>::SetValueHandler> m_LongSet;
  Slots<MrUILinkLimited<double>::SetValueHandler> m_DoubleSet;
  Slots<MrUILinkSelection<unsigned>::SetValueHandler> m_UnsignedSet;
  Slots<MrUILinkLimited<double>::GetValueHandler> m_DoubleGet;
  Slots<MrUILinkLimited<long>::GetLimitsHandler> m_LongLimits;
  Slots<MrUILinkLimited<double>::GetLimitsHandler> m_DoubleLimits;
  Slots<MrUILinkSelection<unsigned>::GetOptionsHandler> m_UnsignedOptions;
  Slots<MrUILinkLimited<double>::GetToolTipIdHandler> m_DoubleToolTip;
#endif

private:
  const SeqLim* m_pRegisteredOn = nullptr;
};

#ifdef SEQ_REALTIME
inline bool UIContainer::registerUI(SeqLim*, bool) { return true; }
#endif

// The view-sharing special card (host build).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_quendo/AdvMRAUI.h"
#endif
