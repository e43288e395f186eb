// marlo's generic protocol-card solvers and the handlers of the transmitter amplitude, the
// "hyperecho" switch and the "angle_array" elements (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace marlo_ui {

namespace {

constexpr const char* kSourcePath = "a_marlo_overloadUILink";
// A fixed number for the message in prepares(). It does not follow the position of the catch
// block.
constexpr int kPrepExceptionLine = 736;
constexpr unsigned kSolved = mrfw::ui::kSolved;

// Physiology of the protocol last read by the TR search or the TR test.
struct PhysioCopy {
  long signal1 = 0;
  long method1 = 0;
  long signal2 = 0;
  long method2 = 0;
};
// The two copies are kept apart because the TR search reads the previous protocol and the TR test
// the protocol under test. Each call overwrites its copy.
PhysioCopy s_TRSearchPhysio;
PhysioCopy s_TRNeededPhysio;

PhysioCopy readPhysio(const MrProt& rProt) {
  PhysioCopy c;
  rProt.physiology().getPhysioMode(c.signal1, c.method1, c.signal2, c.method2);
  return c;
}

// Stays null until setTENeededTest() is called, and is handed to the framework's solvers as it
// stands.
UICCheckFunction s_pfTENeeded = nullptr;
MrUILinkLimited<double>::GetLimitsHandler s_pfRefocAngleGetLimitsPrev = nullptr;

// Angle texts of the hyperecho and flip-angle solvers, and the tool-tip text.
char s_szHyperechoOldAngle[32];
// The conflict list stores only the address of a text, so the buffers must outlive the solver
// call. Old and new angle need one each, since both are shown in the same entry. The next call
// overwrites them.
char s_szHyperechoNewAngle[32];
char s_szFlipOldAngle[32];
char s_szFlipNewAngle[32];
char s_szTXToolTip[1024];

bool cardTraces() { return (lDebug_SEQ_UILink & 1) != 0; }

// The prefix has to end with the opening bracket of "value(", because the format adds the index,
// the closing bracket and the value.
void traceCalled(const char* pszPrefix, long lIndex, double dValue) {
  if (cardTraces()) SEQ_TRACE_INFO("%s%ld)=%g\n", pszPrefix, lIndex, dValue);
}

void traceVerdict(const char* pszTest, const char* pszVerdict) {
  if (cardTraces()) SEQ_TRACE_INFO("%s: returned %s\n", pszTest, pszVerdict);
}

// A missing sequence and an exception both count as "does not prepare", so a search can go on with
// its next value instead of being aborted.
bool prepares(Sequence* pSeq, MrProt* pProt) {
  if (pSeq == nullptr) return false;
  try {
    return pSeq->prepareForBinarySearch(pProt);
  } catch (...) {
    std::cerr << "ERROR: unknown exception in file '" << kSourcePath << "', line " << kPrepExceptionLine << '\n';
    return false;
  }
}

void printSearchState(long lVal, long lInv, long lInc) {
  std::cerr << "state: _val  = <" << lVal << ">\n"
            << "       _inv  = <" << lInv << ">\n"
            << "       _incr = <" << lInc << ">\n";
}

// The value of a limit element, with the index-checked access (element 0 for an invalid index).
template <class T> const ParLim<T>& limitAt(ParLimArray<T>& rArray, long lIndex) { return rArray[lIndex]; }

// Writes the six words of "text id 2 with the text" (value form of a literal text).
void textValue(intptr_t* pWords, const char* pszText) {
  pWords[0] = 2;
  // Only words 0 and 1 are set. The others keep their content, which is why the solvers zero entry
  // 0 before they fill it. The text is not copied and must stay valid while the list is in use.
  pWords[1] = reinterpret_cast<intptr_t>(pszText);
}

void boolValue(intptr_t* pWords, bool b) { pWords[0] = b ? 392 : 391; }

// Flip angle printed without decimals into a module buffer.
const char* angleText(char (&buffer)[32], double dAngle) {
  // The format rounds to whole degrees, so 119.6 is shown as "120".
  std::snprintf(buffer, sizeof buffer, "%.0lf", dAngle);
  return buffer;
}

// The standard preparation of the generic solvers: the framework's solver, then the TR search.
template <class L, class F>
unsigned solveWithTRSearch(L* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex,
                           F framework) {
  // The search starts only when the framework finds nothing. The framework then runs a second time
  // on the protocol the search left behind, but its result is dropped: the verdict is that of the
  // search.
  const unsigned r = framework();
  if (r != 0) return changeListCheck(r, pList);
  const unsigned uResult = _solveByTRSearch(pLink, pList, pAddMem, pPrevProt, lIndex);
  framework();
  return uResult;
}

} // namespace

bool linkProtocolPrepares(MrUILinkBase* pLink) {
  return pLink != nullptr && prepares(pLink->sequence(), &pLink->prot());
}

// ---- needed-time tests ------------------------------------------------------------------------

void setTENeededTest(UICCheckFunction pfTE) { s_pfTENeeded = pfTE; }
UICCheckFunction teNeededTest() { return s_pfTENeeded; }

// Delivers one TE per contrast or none at all: the times are collected in a local array and copied
// out only after each has passed its limits, so plOut is untouched on failure.
int fGetTENeeded(MrProt* pProt, SeqLim* pLim, SeqExpo*, Sequence*, long* plOut) {
  if (!bNeedOtherTETITR || pProt == nullptr || pLim == nullptr || plOut == nullptr) {
    traceVerdict("fGetTENeeded", "FALSE");
    return 0;
  }
  // The clamp keeps the index within alTE, whatever number of contrasts the protocol holds.
  const long lContrasts = std::clamp<long>(pProt->contrasts(), 1, marlo::kMaxContrasts);
  long alTE[marlo::kMaxContrasts] = {};
  for (long c = 0; c < lContrasts; ++c) {
    alTE[c] = getMyTE(alNeededTE[c], 0);
    const ParLim<long>& te = limitAt(pLim->getTE(), c);
    if (alTE[c] < te.getMin() || alTE[c] > te.getMax()) {
      traceVerdict("fGetTENeeded", "FALSE (hard limits)");
      return 0;
    }
  }
  std::copy(alTE, alTE + lContrasts, plOut);
  traceVerdict("fGetTENeeded", "TRUE");
  return 1;
}

// Same pattern as the TE test for the single TI at index 0. The limits are inclusive, so a needed
// TI equal to the minimum or maximum is accepted.
int _getTINeeded(MrProt*, SeqLim* pLim, SeqExpo*, Sequence*, long* plOut) {
  if (!bNeedOtherTETITR || pLim == nullptr || plOut == nullptr) {
    traceVerdict("_getTINeeded", "FALSE");
    return 0;
  }
  const ParLim<long>& ti = limitAt(pLim->getTI(), 0);
  if (lNeededTI < ti.getMin() || lNeededTI > ti.getMax()) {
    traceVerdict("_getTINeeded", "FALSE (hard limits)");
    return 0;
  }
  plOut[0] = lNeededTI;
  traceVerdict("_getTINeeded", "TRUE");
  return 1;
}

int fGetTRNeeded(MrProt* pProt, SeqLim* pLim, SeqExpo*, Sequence*, long* plOut) {
  // Read before the checks below, so the copy is renewed even when the test then returns 0.
  if (pProt != nullptr) s_TRNeededPhysio = readPhysio(*pProt);
  if (!bNeedOtherTETITR || pProt == nullptr || pLim == nullptr || plOut == nullptr) {
    traceVerdict("fGetTRNeeded", "FALSE");
    return 0;
  }
  const ParLim<long>& tr = limitAt(pLim->getTR(), 0);
  if (lNeededTR < tr.getMin() || lNeededTR > tr.getMax()) {
    traceVerdict("fGetTRNeeded", "FALSE (hard limits)");
    return 0;
  }
  const long s = s_TRNeededPhysio.signal1;
  // Method 1 has no acquisition window to respect. Otherwise trigger delay plus TR must fit into
  // the window, which is scaled by 1000 to the unit of TR: with window 800 and delay 100000 a TR
  // of 700000 is accepted and 700001 is refused.
  if (s_TRNeededPhysio.method1 == 1 ||
      pProt->physiology().scanWindow(s) * 1000 >= pProt->physiology().triggerDelay(s) + lNeededTR) {
    plOut[0] = lNeededTR;
    traceVerdict("fGetTRNeeded", "TRUE");
    return 1;
  }
  traceVerdict("fGetTRNeeded", "FALSE (acquisition window limits)");
  return 0;
}

// ---- TR search --------------------------------------------------------------------------------

unsigned _solveByTRSearch(MrUILinkBase* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                          long lIndex) {
  // Raises TR to the largest value possible, checks that the protocol can be solved there, and
  // then narrows down to a short TR that still prepares. TR is put back to its old value on the
  // paths that return 0 after it was raised.
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  SeqLim& L = pLink->seqLimits();
  Sequence* pSeq = pLink->sequence();
  s_TRSearchPhysio = readPhysio(*pPrevProt);

  const long lTROld = P.tr()[0];
  const long s = s_TRSearchPhysio.signal1;
  // The physiology comes from the previous protocol. For method 1 the TR limit applies, otherwise
  // what the window leaves after the trigger delay: window 800 and delay 100000 give 700000.
  const long lTRMax = s_TRSearchPhysio.method1 == 1
                          ? limitAt(L.getTR(), 0).getMax()
                          : pPrevProt->physiology().scanWindow(s) * 1000 - pPrevProt->physiology().triggerDelay(s);
  // No longer TR to search for: nothing is written.
  if (lTRMax <= 0 || lTRMax <= lTROld) return 0;
  P.tr()[0] = lTRMax;

  // If even the longest TR fails both the plain try and the standard handler, no shorter one is
  // searched. The handler gets no TR test, since TR is what is being varied here.
  if (!pLink->tryProt(pAddMem, &P, lIndex) &&
      fUICStandardSolveHandler(pLink, pList, pPrevProt, s_pfTENeeded, _getTINeeded, nullptr, 0, nullptr) == 0) {
    P.tr()[0] = lTROld;
    return 0;
  }
  // Without a list the TR that was just accepted stays in the protocol and is not shortened.
  if (pList == nullptr) return kSolved;

  // The standard handler may have changed TR, so the value is read back instead of using lTRMax.
  const long lTRNew = P.tr()[0];
  const long lInc = limitAt(L.getTR(), 0).getInc();
  long lResult = lTRNew;
  // A difference below one increment leaves nothing to narrow, and the accepted TR is kept.
  if (lInc <= 0 || std::labs(lTRNew - lTROld) >= lInc) {
    // Test the old TR first, then halve the range between the accepted and the rejected value.
    const auto testTR = [&](long lTR) {
      // Each test puts TR back, so P holds the accepted start value until the final result is
      // written.
      const long lSaved = P.tr()[0];
      P.tr()[0] = lTR;
      const bool ok = prepares(pSeq, &P);
      P.tr()[0] = lSaved;
      return ok;
    };
    // Rule of the search: lVal is the last accepted TR and lInv the last rejected one. The old TR
    // is only assumed rejected until the test below confirms it.
    long lVal = lTRNew;
    long lInv = lTROld;
    if (testTR(lTROld)) {
      lResult = lTROld;
    } else if (lInc <= 0) {
      std::cerr << "binary_search: _incr == 0" << '\n';
      printSearchState(lVal, lInv, lInc);
      P.tr()[0] = lTROld;
      return 0;
    } else {
      // The number of increments in the range bounds the loop, far more than halving needs.
      const long lMaxTests = std::labs(lVal - lInv) / lInc;
      long lTests = 0;
      while (std::labs(lVal - lInv) / lInc >= 2 && lTests < lMaxTests) {
        // The midpoint stays on the increment grid counted from the lower end. From 500000 to
        // 700000 with increment 10000 there are 20 steps, so 600000 is tested first. If it
        // prepares the range becomes 500000 to 600000, otherwise 600000 to 700000.
        const long lMid = std::min(lVal, lInv) + lInc * ((std::labs(lVal - lInv) / lInc) / 2);
        ++lTests;
        if (testTR(lMid)) lVal = lMid;
        else lInv = lMid;
      }
      if (std::labs(lVal - lInv) / lInc < 2) {
        // With less than two increments left, the accepted end is taken and not the midpoint.
        lResult = lVal;
      } else {
        std::cerr << "binary_search: maximum number of loops exceeded" << '\n';
        printSearchState(lVal, lInv, lInc);
        // Falls back to the TR accepted before the search began.
        lResult = lTRNew;
      }
    }
  }
  double dTR_ms = static_cast<double>(lResult) * 0.001;
  fUICSetWithinLimits(pLink, dTR_ms, "tr", 1, 0, nullptr);
  // The card works in ms and the protocol in units of a thousandth of that. Adding 0.5 before
  // floor rounds to the nearest unit, so a product such as 612499.9999 becomes 612500 and does not
  // lose one.
  P.tr()[0] = static_cast<long>(std::floor(dTR_ms * 1000.0 + 0.5));
  return kSolved;
}

// ---- generic solvers --------------------------------------------------------------------------

namespace {
// The long, double and boolean solvers: the framework's solver with the needed-time tests (the TR
// search when it finds nothing), the protocol prepared where asked, then the TE/TI/TR changes.
template <class L, class Fw>
unsigned solveGeneric(L* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex,
                      const char* pszTrace, bool bMustPrepare, Fw framework) {
  // Shared body of the three wrappers below, which differ in the link type, the trace text, the
  // framework function and whether a final preparation is demanded.
  if (pLink == nullptr) return 0;
  traceCalled(pszTrace, lIndex, static_cast<double>(pLink->value(lIndex)));
  const unsigned uResult = solveWithTRSearch(pLink, pList, pAddMem, pPrevProt, lIndex, [&] {
    return framework(pLink, pList, pAddMem, pPrevProt, lIndex, s_pfTENeeded, _getTINeeded, fGetTRNeeded);
  });
  if (uResult == 0) return 0;
  // Only the long solver asks for this. A solution that does not prepare is then reported as
  // unsolved, before any time changes are written to the list.
  if (bMustPrepare && !prepares(pLink->sequence(), &pLink->prot())) return 0;
  if (pList) fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, 0, -1);
  return uResult;
}
} // namespace

unsigned _solveLongParamConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex) {
  return solveGeneric(pLink, pList, pAddMem, pPrevProt, lIndex, "_solveLongParamConflict: called, _this->value(",
                      true, &fUICSolveLongParamConflict);
}

unsigned _solveDoubleParamConflict(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex) {
  return solveGeneric(pLink, pList, pAddMem, pPrevProt, lIndex, "_solveDoubleParamConflict: called, _this->value(",
                      false, &fUICSolveDoubleParamConflict);
}

unsigned _solveBoolParamConflict(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex) {
  return solveGeneric(pLink, pList, pAddMem, pPrevProt, lIndex, "_solveBoolParamConflict: called, _this->value(",
                      false, &fUICSolveBoolParamConflict);
}

// Does not use solveGeneric, because a solution of the framework must pass tryProt here before it
// counts, and SPAIR is handled beforehand.
unsigned _solveSelectionConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  traceCalled("_solveSelectionConflict: called, _this->value(", lIndex, static_cast<double>(pLink->value(lIndex)));
  MrProt& P = pLink->prot();
  // SPAIR with an inversion: switch fat suppression to the plain saturation.
  if (pPrevProt->preparationPulses().fatSuppression() == 32 && P.preparationPulses().inversion() != 4) {
    auto* pFatSat = _search<MrUILinkSelection<unsigned>>(pLink, "fat_sat");
    if (pFatSat == nullptr) return 0;
    // Fat suppression must be editable, allowed as protocol value 4 and read back as card id 35.
    // Otherwise the conflict stays unsolved.
    if (!pFatSat->isEditable(0) || !pLink->seqLimits().getFatSuppression().isAllowed(4) ||
        pFatSat->value(35u, 0) != 35u)
      return 0;
    // If the switch alone is not enough, the steps below go on with the changed fat suppression.
    if (pLink->tryProt(pAddMem, pPrevProt, lIndex)) return kSolved;
  }
  const auto framework = [&]() -> unsigned {
    return fUICSolveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex, s_pfTENeeded, _getTINeeded,
                                      fGetTRNeeded, 0);
  };
  unsigned uResult = 0;
  const unsigned r = framework();
  if (r != 0) {
    // The protocol itself serves as reference here. A refusal ends the solver without trying the
    // TR search.
    if (!pLink->tryProt(pAddMem, &P, lIndex)) return 0;
    uResult = changeListCheck(r, pList);
  } else {
    uResult = _solveByTRSearch(pLink, pList, pAddMem, pPrevProt, lIndex);
    framework();
  }
  if (uResult != 0 && pList) fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, 0, -1);
  return uResult;
}

// ---- transmitter amplitude --------------------------------------------------------------------

namespace {

// For its scope allows the minimum-angle override and the RF amplifier overstrain; on every exit
// the overstrain switch gets its value back and the override is cleared.
class TXQueryScope {
public:
  TXQueryScope() : m_bSavedOverstrain(bOverstrainRFPA) {
    bIgnoreMinRefocAngle = true;
    bOverstrainRFPA = true;
  }
  ~TXQueryScope() {
    bOverstrainRFPA = m_bSavedOverstrain;
    bIgnoreMinRefocAngle = false;
  }
  TXQueryScope(const TXQueryScope&) = delete;
  TXQueryScope& operator=(const TXQueryScope&) = delete;

private:
  bool m_bSavedOverstrain;
};

// Runs the full prepare() and not the binary-search variant. The scope object sits outside the try
// block, so both switches are reset on a normal return and after an exception.
bool prepareWithOverride(Sequence* pSeq, MrProt* pProt) {
  if (pSeq == nullptr) return false;
  TXQueryScope scope;
  try {
    return pSeq->prepare(pProt);
  } catch (...) {
    return false;
  }
}

const char* identOf(const sRF_PULSE* p) { return p != nullptr ? p->getIdent() : "-"; }

} // namespace

// Takes the pulse name from the label arguments, prepares a copy of the protocol and looks up that
// pulse's amplitude in it. Label id 549 is the precondition for reading word 1 as a text pointer.
double _TXAmplitudeGetValue(MrUILinkLimited<double>* pLink, long lIndex) {
  if (pLink == nullptr) return 0.0;
  intptr_t args[8] = {};
  if (pLink->labelId(args, lIndex) != 549) {
    SEQ_TRACE_ERROR("_TXAmplitudeGetValue: Unexpected change of default implementation (1): CHECK CODE!\n");
    return 0.0;
  }
  const char* pszPulse = reinterpret_cast<const char*>(args[1]);
  if (pszPulse == nullptr) {
    SEQ_TRACE_ERROR("_TXAmplitudeGetValue: Unexpected change of default implementation (2): CHECK CODE!\n");
    return 0.0;
  }
  // Preparation works on a copy, so asking for a displayed value does not alter the link's
  // protocol.
  auto pCopy = std::make_unique<MrProt>(pLink->prot());
  if (!prepareWithOverride(pLink->sequence(), pCopy.get())) return 0.0;
  const RFPulse* pEntry = pCopy->txSpec().rfPulse().getbyName(pszPulse);
  if (pEntry == nullptr) return 0.0;
  // Rounds to three decimals: 123.4567 becomes 123456.7, then 123457 after adding 0.5 and cutting,
  // and finally 123.457.
  return std::trunc(pEntry->amplitude() * 1000.0 + 0.5) * 0.001;
}

// Index 0 is the excitation, 1 and 2 are the refocusing pulses. The protocol only tells which
// pulses are in use, the angles come from the module's pulse objects, so the sequence must have
// been prepared just before. Angles of unlisted pulses are not written, hence callers start from
// zeros.
void fGetRFPulseFlipAngles(const MrProt* pProt, double adAngles[3]) {
  if (pProt == nullptr || adAngles == nullptr) return;
  for (const RFPulse& e : pProt->txSpec().rfPulse().entries()) {
    if (pSRF_Excite != nullptr && e.name() == identOf(pSRF_Excite)) adAngles[0] = pSRF_Excite->getActualFlipAngle();
    else if (pSRF_Refoc0 != nullptr && e.name() == identOf(pSRF_Refoc0))
      adAngles[1] = pSRF_Refoc0->getActualFlipAngle();
    else if (pSRF_Refoc1 != nullptr && e.name() == identOf(pSRF_Refoc1))
      adAngles[2] = pSRF_Refoc1->getActualFlipAngle();
  }
}

// Prepares twice and shows both results side by side: first a copy with the minimum angle and
// overstrain switches set, then the link's own protocol without them. The values must be read
// right after each preparation because both use the same pulse objects. A failed preparation
// leaves zeros in its column.
unsigned _TXAmplitudeGetToolTipId(MrUILinkArray* pLink, intptr_t* pArgs, long) {
  if (pLink == nullptr || pArgs == nullptr) return 0;
  double adA[3] = {};
  double adB[3] = {};
  double dRefA = 0.0, dRefB = 0.0, dMaxA = 0.0, dMaxB = 0.0;
  Sequence* pSeq = pLink->sequence();
  {
    auto pCopy = std::make_unique<MrProt>(pLink->prot());
    AutoPrepContext context(pSeq, pCopy.get());
    if (prepareWithOverride(pSeq, pCopy.get())) {
      fGetRFPulseFlipAngles(pCopy.get(), adA);
      dRefA = pCopy->txSpec().referenceAmplitude();
      if (pSRF_Refoc0 != nullptr) dMaxA = pSRF_Refoc0->getMaxTraV();
    }
  }
  {
    MrProt& P = pLink->prot();
    AutoPrepContext context(pSeq, &P);
    if (prepares(pSeq, &P)) {
      fGetRFPulseFlipAngles(&P, adB);
      dRefB = P.txSpec().referenceAmplitude();
      if (pSRF_Refoc0 != nullptr) dMaxB = pSRF_Refoc0->getMaxTraV();
    }
  }
  // Bounded: a text longer than the buffer is cut; the second refocusing row only when it exists.
  std::snprintf(s_szTXToolTip, sizeof s_szTXToolTip,
                "Ref. amplitude [V]:\t%.1lf\t%.1lf\nMax. voltage [V]:\t%.1lf\t%.1lf\nRF-Pulse:\tFlip angle "
                "[deg]:\tFlip angle [deg]:\n%s\t%.1lf\t%.1lf\n%s\t%.1lf\t%.1lf%c%s\t%.1lf\t%.1lf",
                dRefA, dRefB, dMaxA, dMaxB, identOf(pSRF_Excite), adA[0], adB[0], identOf(pSRF_Refoc0), adA[1], adB[1],
                pSRF_Refoc1 != nullptr ? '\n' : '\0', identOf(pSRF_Refoc1), adA[2], adB[2]);
  // Without a second refocusing pulse the %c writes a '\0', so the text read through this pointer
  // ends after the first refocusing row. The buffer is static because only its address is passed
  // on.
  pArgs[0] = reinterpret_cast<intptr_t>(s_szTXToolTip);
  return 2;
}

// ---- "hyperecho" ------------------------------------------------------------------------------

unsigned _hyperechoGetLabelId(MrUILinkSelection<bool>*, intptr_t*, long) { return 719; }

// Bit 0 of the mask allows "off" and bit 1 "on", so mask 3 offers both and mask 2 only "on". An
// empty list returns false.
bool _hyperechoGetOptions(MrUILinkSelection<bool>* pLink, std::vector<unsigned>& rOptions, unsigned long& rVerify,
                          long) {
  rVerify = 1;
  rOptions.clear();
  if (pLink == nullptr) return false;
  const long lMask = pLink->seqLimits().getHyperEcho().getAllowedMask();
  if (lMask & 1) rOptions.push_back(0);
  if (lMask & 2) rOptions.push_back(1);
  return !rOptions.empty();
}

bool _hyperechoIsAvailable(MrUILinkSelection<bool>* pLink, long) {
  if (pLink == nullptr) return false;
  if (!pLink->seqLimits().getHyperEcho().isShown()) return false;
  // Needs a field above 2.5 T or the MDS onco mode, on top of being shown by the limits.
  return SysProperties::getNominalBZero() > 2.5 || pLink->prot().MDS().mode() == MDS_ONCO;
}

bool _hyperechoGetValue(MrUILinkSelection<bool>* pLink, long) { return pLink != nullptr && pLink->prot().hyperecho(); }

bool _hyperechoSetValue(MrUILinkSelection<bool>* pLink, bool bValue, long) {
  if (pLink == nullptr) return false;
  pLink->prot().hyperecho(bValue);
  return pLink->prot().hyperecho();
}

bool _hyperechoTry(MrUILinkSelection<bool>* pLink, const void* pAddMem, const MrProt* pRefProt, long lIndex) {
  if (pLink == nullptr || !pLink->stdTryHandler(pAddMem, pRefProt, lIndex)) return false;
  const MrProt& P = pLink->prot();
  // Hyperecho is refused above 120 degrees. Exactly 120 is accepted, which is the value the solver
  // below sets.
  return !(P.hyperecho() && P.flipAngle() > 120.0);
}

// Brings the flip angle to 120 degrees when it does not suit the new switch position, and uses the
// generic boolean solver only if that is not enough or the angle needs no change.
unsigned _hyperechoSolve(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                         long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  auto* pAngle = _search<MrUILinkLimited<double>>(pLink, "angle_array");
  bool bAngleSet = false;
  bool bGeneric = false;
  // Hyperecho on at 150 degrees and hyperecho off at 90 degrees both lead to 120. An angle of
  // exactly 120 goes to the generic solver at once.
  if ((P.flipAngle() > 120.0 && P.hyperecho()) || (P.flipAngle() < 120.0 && !P.hyperecho())) {
    if (pAngle == nullptr || !pAngle->isEditable(0)) return 0;
    pAngle->value(120.0, 0);
    bAngleSet = true;
    if (!pLink->tryProt(pAddMem, pPrevProt, lIndex)) {
      if (_solveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) return 0;
      bGeneric = true;
    }
  } else {
    if (_solveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) return 0;
    bGeneric = true;
  }
  if (pList == nullptr) return kSolved;
  if (bAngleSet) {
    intptr_t* e0 = mrfw::ui::confEntry(pList, 0);
    // Entry 0 describes the switch itself. It is cleared and rebuilt here because the generic
    // solver may not have run, or may have left other words in it.
    std::fill(e0, e0 + mrfw::ui::kEntryWords, intptr_t{0});
    e0[0] = pLink->labelId(e0 + 1, lIndex);
    boolValue(e0 + 4, pPrevProt->hyperecho());
    boolValue(e0 + 10, P.hyperecho());
    e0[16] = 1;
    ConflictEntry e;
    e.label[0] = pAngle->labelId(e.label + 1, 0);
    textValue(e.oldValue, angleText(s_szHyperechoOldAngle, pPrevProt->flipAngle()));
    textValue(e.newValue, angleText(s_szHyperechoNewAngle, P.flipAngle()));
    e.unit[0] = 8;
    // The marker announces a following entry only when the TE/TI/TR formatter still runs
    // afterwards.
    writeConflictEntry(pList, 1, e, bGeneric ? kMarkerNext : 0);
  }
  // The formatter is told that entry 1 is taken when the angle was written there, so the time
  // changes come after it.
  if (bGeneric) fUICFormatTETRTIChanges(pLink, pList, pAddMem, pPrevProt, bAngleSet ? 1 : 0, lIndex);
  return kSolved;
}

// Counterpart of _hyperechoSolve: a conflicting flip angle is solved by turning hyperecho on. If
// it is on already, only the generic double solver is left.
unsigned _solveFlipAngleConflict(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  auto* pHyper = _search<MrUILinkSelection<bool>>(pLink, "hyperecho");
  bool bSwitched = false;
  bool bGeneric = false;
  if (P.hyperecho()) {
    if (_solveDoubleParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) return 0;
    bGeneric = true;
  } else {
    if (pHyper == nullptr || !pHyper->isEditable(0)) return 0;
    // Written straight to the protocol. The "hyperecho" element was needed only to find out
    // whether the switch may be changed.
    P.hyperecho(true);
    bSwitched = true;
    if (!pLink->tryProt(pAddMem, pPrevProt, lIndex)) {
      if (_solveDoubleParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) return 0;
      bGeneric = true;
    }
  }
  if (pList == nullptr) return kSolved;
  if (bSwitched) {
    // Same layout as in _hyperechoSolve with the roles exchanged: the angle is entry 0 and the
    // hyperecho switch entry 1.
    intptr_t* e0 = mrfw::ui::confEntry(pList, 0);
    std::fill(e0, e0 + mrfw::ui::kEntryWords, intptr_t{0});
    e0[0] = pLink->labelId(e0 + 1, lIndex);
    textValue(e0 + 4, angleText(s_szFlipOldAngle, pPrevProt->flipAngle()));
    textValue(e0 + 10, angleText(s_szFlipNewAngle, P.flipAngle()));
    e0[16] = 8;
    ConflictEntry e;
    textValue(e.label, "Hyperecho");
    boolValue(e.oldValue, pPrevProt->hyperecho());
    boolValue(e.newValue, P.hyperecho());
    writeConflictEntry(pList, 1, e, bGeneric ? kMarkerNext : 0);
  }
  if (bGeneric) fUICFormatTETRTIChanges(pLink, pList, pAddMem, pPrevProt, bSwitched ? 1 : 0, lIndex);
  return kSolved;
}

// ---- "angle_array" ----------------------------------------------------------------------------

namespace {
bool isOnco(const MrProt& rProt) { return rProt.MDS().mode() == MDS_ONCO; }
bool sliceSelectiveInversion(const MrProt& rProt) { return rProt.preparationPulses().inversion() == 1; }
} // namespace

// One angle outside onco mode. In onco mode the excitation angle is added, and the inversion angle
// as a third for inversion value 1.
long _angleArraySize(MrUILinkArray* pLink, long) {
  if (pLink == nullptr || !isOnco(pLink->prot())) return 1;
  return sliceSelectiveInversion(pLink->prot()) ? 3 : 2;
}

bool _angleArrayIsAvailable(MrUILinkLimited<double>* pLink, long lIndex) {
  if (pLink == nullptr) return false;
  // Refocusing and excitation angle do not depend on the limits. Index 2 falls through to the
  // limits when there is no slice-selective inversion.
  if (lIndex == 0 || lIndex == 1) return true;
  if (lIndex == 2 && sliceSelectiveInversion(pLink->prot())) return true;
  return limitAt(pLink->seqLimits().getFlipAngleArray(), lIndex).isShown();
}

// Id 2 stands for a literal text passed in word 0. From index 3 on, label 7 is combined with a
// number counted from 1, so index 3 is shown with 4. A null pArgs still yields the id.
unsigned _angleArrayGetLabelId(MrUILinkLimited<double>*, intptr_t* pArgs, long lIndex) {
  switch (lIndex) {
  case 0: return 7;
  case 1:
    if (pArgs) pArgs[0] = reinterpret_cast<intptr_t>("Excit. flip angle");
    return 2;
  case 2:
    if (pArgs) pArgs[0] = reinterpret_cast<intptr_t>("IR flip angle");
    return 2;
  default:
    if (pArgs) {
      pArgs[0] = 7;
      pArgs[1] = lIndex + 1;
    }
    return 26;
  }
}

double _angleArrayGetValue(MrUILinkLimited<double>* pLink, long lIndex) {
  if (pLink == nullptr) return 0.0;
  const MrProt& P = pLink->prot();
  switch (lIndex) {
  case 0: return P.flipAngle();
  case 1: return fGetExcitFlipAngle_deg(&P);
  case 2: return fGetIRFlipAngle_deg(&P);
  // Indexes 3 to 15 come from the protocol's array and others give 0. The first three angles are
  // kept elsewhere and must not be looked up there.
  default: return lIndex > 2 && lIndex < 16 ? P.flipAngleArray()[lIndex] : 0.0;
  }
}

// Must use the same places as _angleArrayGetValue. For indexes 1 and 2 the result is what the
// setter reports, which is what the caller should go by. An index outside 3 to 15 in the default
// branch writes nothing and returns the value as given.
double _angleArraySetValue(MrUILinkLimited<double>* pLink, double dValue, long lIndex) {
  if (pLink == nullptr) return 0.0;
  MrProt& P = pLink->prot();
  switch (lIndex) {
  case 0: P.flipAngle(dValue); return dValue;
  case 1: return fSetExcitFlipAngle_deg(&P, dValue);
  case 2: return fSetIRFlipAngle_deg(&P, dValue);
  default:
    if (lIndex > 2 && lIndex < 16) P.flipAngleArray()[lIndex] = dValue;
    return dValue;
  }
}

bool _angleArrayGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                          long lIndex) {
  if (pLink == nullptr) return false;
  if (lIndex == 0) return _refocAngleGetLimits(pLink, rList, rMode, lIndex);
  rList.clear();
  if (lIndex == 1 || lIndex == 2) {
    rMode = 1;
    // Start 0, step 1 and a count of values: 181 gives 0 to 180 degrees for the excitation, 721
    // gives 0 to 720 for the inversion.
    rList.emplace_back(0.0, 1.0, lIndex == 1 ? 181 : 721, 33);
    return true;
  }
  rMode = 4;
  const ParLim<double>& lim = limitAt(pLink->seqLimits().getFlipAngleArray(), lIndex);
  const double dMin = lim.getMin();
  const double dInc = lim.getInc();
  // Half an increment is added so that rounding cannot lose the maximum. With 10 to 180 in steps
  // of 10 the range is 175, which gives 17 whole steps and 18 values, the last being 180.
  const double dTop = lim.getMax() + dInc / 2.0;
  // Written as a negated comparison so that a NaN increment is caught as well as zero or a
  // negative one. The list then gets a single entry and the result is false.
  if (dTop < dMin || !(dInc > 0.0)) {
    rList.emplace_back(0.0, 1.0, 1, 17);
    return false;
  }
  const double dRange = dTop - dMin;
  if (dRange < dInc) {
    rList.emplace_back(dMin, 1.0, 1, 17);
  } else {
    const double dCount = std::trunc(dRange / dInc) + 1.0;
    // Capped while still a double, since converting a count beyond the int32_t range would be
    // undefined.
    const int32_t n = dCount > 1e6 ? 1000000 : static_cast<int32_t>(dCount);
    rList.emplace_back(dMin, dInc, n, n > 1 ? 33u : 17u);
  }
  return true;
}

void setRefocAngleGetLimitsPredecessor(MrUILinkLimited<double>::GetLimitsHandler pfPrev) {
  // The module's own two handlers are refused, because _refocAngleGetLimits would otherwise end up
  // calling itself without end. The predecessor stored before is then kept.
  if (pfPrev != &_refocAngleGetLimits && pfPrev != &_angleArrayGetLimits) s_pfRefocAngleGetLimitsPrev = pfPrev;
}

bool _refocAngleGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                          long lIndex) {
  // The limits come entirely from the predecessor. Without one the list is left as it was and the
  // result is false.
  const bool bResult = s_pfRefocAngleGetLimitsPrev != nullptr && s_pfRefocAngleGetLimitsPrev(pLink, rList, rMode, lIndex);
  // Set after the call, so it replaces the mode chosen by the predecessor.
  rMode = 1;
  return bResult;
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
