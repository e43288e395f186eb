// The interleaved-inversion-recovery loop's special card (host build only): the IR pulse scheme
// and the IR thickness.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/UILinkSearch.h"

#include <cstdio>
#include <iostream>

namespace marlo_ui {

namespace {

// Adds two fields to the special card, one for the inversion pulse scheme and one for the
// inversion thickness, and installs their handlers when the configuration switch reads 2. The
// handlers read and write the settings through SeqLoopIIR's static accessors on the link's
// protocol, while times and needed values come from the shared loop object that theSeqLoopIIR()
// returns. When a scheme choice conflicts, schemeSolve takes the needed TR and TI from that loop
// and iirSchemeSolveWith writes them into the protocol, prepares it again and fills the
// confirmation list. The only state kept here is the two tooltip buffers.
constexpr const char* kUnit = "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopIIR";
constexpr const char* kSorvelKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";

using LinkSel = MrUILinkSelection<unsigned>;
using LinkDouble = MrUILinkLimited<double>;

// The tooltip handlers hand out the address of these buffers, so the text has to outlive the call;
// the next tooltip of the same field overwrites it.
char s_szSchemeToolTip[128];
char s_szThicknessToolTip[64];

void locateError(int iLine) {
  std::cout << "Error at " << kUnit << '(' << iLine << ")." << std::endl;
  SEQ_TRACE_ERROR("Error at %s(%d).", kUnit, iLine);
}

// Puts the scheme into bits 16 to 23 above a fixed low word of 2, so scheme 16 becomes 0x100002.
// schemeSet undoes this, and iirSchemeText looks at these bits only.
unsigned code(long lScheme) { return static_cast<unsigned>((lScheme & 0xFF) << 16) + 2u; }

bool sliceSelectiveInversion(const MrProt& p) { return p.preparationPulses().inversion() == 1; }

unsigned schemeLabel(LinkSel*, intptr_t* a, long) {
  if (a) a[0] = reinterpret_cast<intptr_t>("IR pulse scheme");
  return 2;
}
bool schemeAvailable(LinkSel* l, long) { return sliceSelectiveInversion(l->prot()); }
unsigned schemeToolTip(LinkSel* l, intptr_t* a, long) {
  // The loop's scheme is asked only after linkProtocolPrepares has succeeded; scheme 1 has no
  // tooltip.
  if (ENFORCE_IIR_SCHEME_STD(&l->prot()) || !linkProtocolPrepares(l) || theSeqLoopIIR()->getScheme() == 1) return 0;
  std::snprintf(s_szSchemeToolTip, sizeof s_szSchemeToolTip, "Time between adjacent IR-pulses %.2f ms.",
                static_cast<double>(theSeqLoopIIR()->getTimeBetweenIRPulses_us()) * 0.001);
  if (a) a[0] = reinterpret_cast<intptr_t>(s_szSchemeToolTip);
  return 2;
}
unsigned schemeGet(LinkSel* l, long) { return code(SeqLoopIIR::IIRScheme(&l->prot())); }
unsigned schemeSet(LinkSel* l, unsigned v, long) {
  // The low word is dropped here, so 0x40002 stores scheme 4.
  SeqLoopIIR::IIRScheme(&l->prot(), static_cast<long>((v / 65536) & 0xFF));
  return v;
}
bool schemeOptions(LinkSel*, std::vector<unsigned>& o, unsigned long& m, long) {
  o = {code(0), code(1), code(2), code(16), code(4), code(8)};
  m = 1;
  return true;
}
unsigned schemeSolve(LinkSel* l, intptr_t* pList, const void*, const MrProt* pPrev, long) {
  try {
    const MrProt& P = l->prot();
    if (SeqLoopIIR::IIRScheme(&P) == 1 || P.preparationPulses().darkBlood()) return 0;
    SeqLoopIIR* pLoop = theSeqLoopIIR();
    // A failed preparation ends the attempt only if it left neither a needed TR nor a needed TI;
    // with one of them the conflict may still be solved.
    if (!linkProtocolPrepares(l) && pLoop->getNeededTR_us() == 0 && pLoop->getNeededTI_us() == 0) return 0;
    return iirSchemeSolveWith(l, pList, pPrev, pLoop->getNeededTR_us(), pLoop->getNeededTI_us());
  } catch (...) {
    // An exception is logged and reported as not solved, so it does not reach the caller.
    locateError(__LINE__);
    return 0;
  }
}

unsigned thicknessLabel(LinkDouble*, intptr_t* a, long) {
  if (a) a[0] = reinterpret_cast<intptr_t>("IR Thickness");
  return 2;
}
unsigned thicknessUnit(LinkDouble*, intptr_t*, long) { return 43; }
unsigned thicknessToolTip(LinkDouble* l, intptr_t* a, long) {
  if (!linkProtocolPrepares(l)) return 0;
  const MrProt& P = l->prot();
  // An empty slice series shows a thickness of 0, because front() must not be called on an empty
  // container.
  const double dThickness = P.sliceSeries().size() > 0 ? P.sliceSeries().front().thickness() : 0.0;
  std::snprintf(s_szThicknessToolTip, sizeof s_szThicknessToolTip, "Actual IR thickness is: %.2f x %.2f mm.",
                theSeqLoopIIR()->getActualIRThicknessFactor(), dThickness);
  if (a) a[0] = reinterpret_cast<intptr_t>(s_szThicknessToolTip);
  return 2;
}
bool thicknessAvailable(LinkDouble* l, long) {
  return sliceSelectiveInversion(l->prot()) && l->seqLimits().getIRPulseThicknessFactor().isShown();
}
double thicknessGet(LinkDouble* l, long) { return SeqLoopIIR::MSIR_THICK_FACT(&l->prot()) * 100.0; }
// The card works in percent and the protocol in factors: 125 is stored as 1.25, and the factor the
// accessor returns is converted back for the card.
double thicknessSet(LinkDouble* l, double v, long) {
  return SeqLoopIIR::MSIR_THICK_FACT(&l->prot(), v * 0.01) * 100.0;
}
bool thicknessLimits(LinkDouble* l, std::vector<MrLimit<double>>& r, unsigned long& m, long) {
  const ParLim<double>& lim = l->seqLimits().getIRPulseThicknessFactor();
  const double dMin = lim.getMin() * 100.0, dMax = lim.getMax() * 100.0, dInc = lim.getInc() * 100.0;
  m = 1;
  r.clear();
  // The list is already empty here, so a reversed range or an increment that is not positive
  // offers nothing.
  if (dMax < dMin || !(dInc > 0.0)) return false;
  if (dInc <= dMax - dMin) {
    // Limits of 100 to 200 with increment 25 give 4 steps and so 5 values. The small addend keeps
    // a quotient just below a whole number from losing the last value.
    const int32_t n = static_cast<int32_t>((dMax - dMin) / dInc + 1e-9) + 1;
    r.emplace_back(dMin, dInc, n, n > 1 ? 33u : 17u);
  } else {
    // An increment wider than the range leaves the minimum as the single value.
    r.emplace_back(dMin, 1.0, 1, 17u);
  }
  return true;
}

// The 121 integer value form of a time in ms ((us + 500) / 1000).
void msWords(intptr_t* w, long lTime_us) {
  w[0] = 121;
  w[1] = (lTime_us + 500) / 1000;
}

} // namespace

const char* iirSchemeText(unsigned uCode) {
  switch (uCode & 0xFF0000u) {
  case 0: return "Auto";
  case 0x10000: return "Standard";
  case 0x20000: return "I-I-E-I-...-E-E";
  case 0x40000: return "I-I-EE--...";
  case 0x80000: return "I-E-I-E--...";
  case 0x100000: return "2\u00d7 I-I-E-I-...-E-E";
  case 0x200000: return "I-I-EIEI...-E-E";
  default: return nullptr;
  }
}

// Works directly on the link's protocol, with or without a list, because the preparation at the
// end has to test the new times. A needed time of 0 or less leaves that parameter alone.
unsigned iirSchemeSolveWith(LinkSel* l, intptr_t* pList, const MrProt* pPrev, long lNeededTR_us,
                            long lNeededTI_us) {
  if (l == nullptr || pPrev == nullptr) return 0;
  MrProt& P = l->prot();
  SeqLim& L = l->seqLimits();
  unsigned uResult = 0;
  // Entry 0 belongs to the scheme itself, so TR takes entry 1 and TI takes entry 2, or entry 1
  // when TR is unchanged.
  int iEntry = 1;
  if (lNeededTR_us > 0) {
    if (lNeededTR_us > L.getTR()[0].getMax()) return 0;
    const long lOld = P.tr()[0];
    P.tr()[0] = lNeededTR_us;
    if (pList) {
      intptr_t* e = mrfw::ui::confEntry(pList, iEntry);
      e[0] = 22;
      msWords(e + 4, lOld);
      msWords(e + 10, lNeededTR_us);
      e[16] = 28;
      e[19] = 0;
    }
    ++iEntry;
    uResult = mrfw::ui::kSolved;
  }
  if (lNeededTI_us > 0) {
    if (lNeededTI_us > L.getTI()[0].getMax()) return 0;
    const long lOld = P.ti()[0];
    P.ti()[0] = lNeededTI_us;
    if (pList) {
      if (iEntry > 1) mrfw::ui::confEntry(pList, iEntry - 1)[19] = 10;
      intptr_t* e = mrfw::ui::confEntry(pList, iEntry);
      e[0] = 24;
      msWords(e + 4, lOld);
      msWords(e + 10, lNeededTI_us);
      e[16] = 28;
      e[19] = 0;
    }
    uResult = mrfw::ui::kSolved;
  }
  // This test has to follow both assignments, since it decides whether the protocol prepares with
  // the new TR and TI together.
  if (uResult == 0 || !linkProtocolPrepares(l)) return 0;
  if (pList) {
    pList[0] = l->labelId(pList + 1, 0);
    // The old scheme comes from the previous protocol and the new one from the link's, which
    // already holds the choice being solved.
    const unsigned uOld = code(SeqLoopIIR::IIRScheme(pPrev));
    const unsigned uNew = code(SeqLoopIIR::IIRScheme(&P));
    pList[4] = uOld;
    pList[5] = reinterpret_cast<intptr_t>(iirSchemeText(uOld));
    pList[10] = uNew;
    pList[11] = reinterpret_cast<intptr_t>(iirSchemeText(uNew));
    pList[16] = 1;
  }
  return uResult;
}

bool fIIRRegisterSpecialCard(SeqLim* pSeqLim) {
  if (pSeqLim == nullptr) return false;
  long lCard = 0;
  if (!readSpecialCardSwitch(kSorvelKey, "SEQ_SPECIAL_CARD", &lCard, 0)) locateError(__LINE__);
  // Any other switch value leaves the card without these fields and still counts as success.
  if (lCard != 2) return true;
  if (LinkSel* p = _create<LinkSel>(pSeqLim, "seq_wip8", 0).link()) {
    p->registerGetLabelIdHandler(&schemeLabel);
    p->registerIsAvailableHandler(&schemeAvailable);
    p->registerGetToolTipIdHandler(&schemeToolTip);
    p->registerGetValueHandler(&schemeGet);
    p->registerSetValueHandler(&schemeSet);
    p->registerGetOptionsHandler(&schemeOptions);
    p->registerSolveHandler(&schemeSolve);
  }
  if (LinkDouble* p = _create<LinkDouble>(pSeqLim, "seq_wip9", 0).link()) {
    p->registerGetLabelIdHandler(&thicknessLabel);
    p->registerGetUnitIdHandler(&thicknessUnit);
    p->registerGetToolTipIdHandler(&thicknessToolTip);
    p->registerIsAvailableHandler(&thicknessAvailable);
    p->registerGetValueHandler(&thicknessGet);
    p->registerSetValueHandler(&thicknessSet);
    p->registerGetLimitsHandler(&thicknessLimits);
  }
  return true;
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
