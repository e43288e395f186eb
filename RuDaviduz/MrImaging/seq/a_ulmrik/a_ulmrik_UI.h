#pragma once
// ulmrik's protocol-card object (host build): one element per card parameter the sequence gives a
// handler of its own (availability, conflict solving through the framework's solvers, the TR
// limits restricted by the forbidden TR intervals), keeping the handler the parameter held before.
// The real-time build has no protocol cards: there the class is only declared.
#include "common/NLSStatus.h"

class SeqLim;

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIElement.h"
#include "uilink/MrUILink.h"
#endif

namespace SEQ_ULMRIK {

#ifdef SEQ_REALTIME
class UlmrikUI;
#else
class UlmrikUI {
public:
  using BoolLink = MrUILinkSelection<bool>;
  using SelLink = MrUILinkSelection<unsigned>;
  using LongLink = MrUILinkLimited<long>;
  using DoubleLink = MrUILinkLimited<double>;

  UlmrikUI() = default;
  virtual ~UlmrikUI() = default;
  UlmrikUI(const UlmrikUI&) = delete;
  UlmrikUI& operator=(const UlmrikUI&) = delete;

  // Registers the handlers on the card parameters the limits carry (a parameter the cards do not
  // have gets none): 0x28140002.
  virtual NLS_STATUS registerUI(SeqLim* pSeqLim);

  UIElement<BoolLink> m_FltNormalizeUnfiltered;
  UIElement<LongLink> m_Matrix;
  UIElement<DoubleLink> m_SlThick, m_PhRes, m_SlRes, m_ReadoutFOV, m_PhaseFOV, m_BW;
  UILimitedElement<DoubleLink> m_TR;
  UIElement<LongLink> m_Ips;
  UIElement<SelLink> m_MultipleSeries, m_FatSat, m_H2OSat, m_GradMode, m_RFType, m_FlowComp, m_Dim;
};
#endif

} // namespace SEQ_ULMRIK
