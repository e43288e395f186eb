#pragma once
// sarvik's protocol cards: the record of kept set-value handlers (UIHandlers), the card object
// with one element per customised parameter (Quendo_UI), and the two registration routes that
// Quendo::initialize runs after the parallel-imaging handlers: Quendo_UI::registerUI (26
// parameters through the elements) and InitUI (11 parameters straight on the links, the displaced
// set-value handlers kept in UIHandlers). The handlers themselves are in UIHandler.h. In the
// real-time build the card object has no elements and nothing registers.
#include <cstdint>

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIElement.h"
#include "uilink/MrUILink.h"
#endif

class SeqLim;

// The kept handlers: 27 positions counted from 1, each null until InitUI fills it. The card fills
// 2 "segments", 3 "phase_fov", 8 "sg_thick", 13 "dim", 16 "sig_mode1", 18 "excit_pulse" and
// 19 "spff" (set-value handlers); 25 is read by the base-resolution solver only.
class UIHandlers {
public:
  static constexpr int kPositions = 27;
  using AnyHandler = void (*)();

  UIHandlers();

  // The handler at a position (1..27) as its own type; null outside the positions.
  template <class F> F get(int iPosition) const {
    return valid(iPosition) ? reinterpret_cast<F>(m_apHandler[iPosition - 1]) : nullptr;
  }
  template <class F> void set(int iPosition, F pHandler) {
    if (valid(iPosition)) m_apHandler[iPosition - 1] = reinterpret_cast<AnyHandler>(pHandler);
  }

#ifndef SEQ_REALTIME
  // A number as four message words: integer part, separator ('.' with decimals, ' ' without), the
  // number of decimals and the decimals as an integer; text id 127. Printed bounded: a number too
  // long for the buffer gives 0, 32, 0, 0.
  unsigned formatDouble(intptr_t* pWords, double dValue, int iPrecision) const;
#endif

private:
  static bool valid(int iPosition) { return iPosition >= 1 && iPosition <= kPositions; }
  AnyHandler m_apHandler[kPositions];
};

class Quendo_UI {
public:
  Quendo_UI() = default;
  virtual ~Quendo_UI() = default;
  Quendo_UI(const Quendo_UI&) = delete;
  Quendo_UI& operator=(const Quendo_UI&) = delete;

  // Registers the handlers of the tag table through the elements (sequence type 1 adds
  // "contrasts" and "parametric_map"; type 2 without localizer extras the slab-group and filter
  // switches with null handlers). Always 0x28140002; the real-time build registers nothing.
  long registerUI(SeqLim* pSeqLim, long lSequenceType, bool bLocalizerExtras);

#ifndef SEQ_REALTIME
  using LongLink = MrUILinkLimited<long>;
  using DoubleLink = MrUILinkLimited<double>;
  using BoolLink = MrUILinkSelection<bool>;
  using SelLink = MrUILinkSelection<unsigned>;

  UIElement<LongLink> m_Contrasts, m_Matrix, m_Ips;
  UILimitedElement<LongLink> m_LinesPerShot;
  UIElement<SelLink> m_ParametricMap, m_GradMode, m_RFType, m_AEcho, m_ReadoutMode, m_FatSat, m_TOM, m_Dixon,
      m_H2OSat;
  UISelectionElement<SelLink> m_Reorder;
  UIElement<DoubleLink> m_ReadoutFoV, m_BW, m_SlThick, m_PhRes, m_SlRes, m_SlOS, m_PhOS, m_SgRot;
  UILimitedElement<DoubleLink> m_FlipAngle, m_TE, m_TR;
  UIElement<BoolLink> m_CoilElements, m_ReduceMotionSens, m_FltRaw, m_FltNormalize, m_FltImage, m_FltElliptical,
      m_FltBific;
#endif
};

// Registers the set-value, solve and tool-tip handlers of "segments", "phase_fov", "sg_thick",
// "meas_dt", "sig_mode1", "dim", "excit_pulse", "spff", "es", "inv" and "trig_delay1" on their
// links, keeping the displaced set-value handlers in pHandlers; a link the card lacks is skipped.
// Run again on the same links it keeps the first predecessors. The flag is not used.
void InitUI(SeqLim* pSeqLim, UIHandlers* pHandlers, bool bUnused);
