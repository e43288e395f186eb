// drumel's retrospective-gating protocol functions (both builds) and the host's special card.
#include "RuDaviduz/MrImaging/seq/a_drumel/RetroUI.h"

#include "protocol/MrProt.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/common/RegistryIntOperator.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "seqif/Sequence.h"
#include "uilink/UILinkSearch.h"

#include <string>
#include <vector>
#endif

namespace {

constexpr long kMethodRetro = 8;
constexpr long kMaxPhases = 512;
constexpr long kMinPhases = 3;

// Two slots, with one signal and its gating method in each. Retrospective gating counts in either
// slot, but several functions below look at signal1 alone.
struct PhysioMode {
  long signal1 = 1;
  long method1 = 1;
  long signal2 = 1;
  long method2 = 1;
};

PhysioMode physioMode(const MrProt* pMrProt) {
  PhysioMode m;
  pMrProt->physiology().getPhysioMode(m.signal1, m.method1, m.signal2, m.method2);
  return m;
}

long wip(const MrProt* pMrProt, long i) { return pMrProt->wipMemBlock().alFree(i); }
void wip(MrProt* pMrProt, long i, long v) { pMrProt->wipMemBlock().alFree(i, v); }

} // namespace

// Twice the whole number of TRs in 1.536 s, held within 3..512. The quotient is cut off before
// doubling: TR 10000 us gives 153 and so 306 phases, TR 5000 us gives 614 and so 512. A TR below 1
// us returns 3 before the division.
long fCalcRetroMaxPhases(MrProt* pMrProt) {
  const long lTR_us = pMrProt->tr()[0];
  if (lTR_us < 1) return kMinPhases;
  long n = 2 * static_cast<long>(1.536e6 / static_cast<double>(lTR_us));
  if (n > kMaxPhases) n = kMaxPhases;
  if (n < kMinPhases) n = kMinPhases;
  return n;
}

bool isRetroGatingActive(MrProt* pMrProt) {
  const PhysioMode m = physioMode(pMrProt);
  return m.method1 == kMethodRetro || m.method2 == kMethodRetro;
}

bool isArrhythmiaDetectionActive(MrProt* pMrProt) {
  const PhysioMode m = physioMode(pMrProt);
  // Slot 1 is asked first; slot 2 counts when slot 1 is not retrospective. Detection value 1 is
  // taken as off, other values as on.
  long lSignal = 0;
  if (m.method1 == kMethodRetro)
    lSignal = m.signal1;
  else if (m.method2 == kMethodRetro)
    lSignal = m.signal2;
  else
    return false;
  return pMrProt->physiology().arrhythmiaDetection(lSignal) != 1;
}

#ifdef SEQ_REALTIME
bool checkNPhsPerHB(MrProt*) { return true; }
#else
bool checkNPhsPerHB(MrProt* pMrProt) {
  const long lTR_us = pMrProt->tr()[0];
  if (lTR_us < 1) return false;
  // Whole-number divisions: at least 3 TRs must fit into 500 ms, and the number in 1500 ms must
  // not exceed the phase limit. Together this admits TR 2924 to 166666 us: 1500000 / 2923 is 513,
  // above 512, and 500000 / 166667 is 2.
  if (500000 / lTR_us < 3) return false;
  return 1500000 / lTR_us <= fCalcRetroMaxPhases(pMrProt);
}
#endif

void saveRRInProt_us(MrProt* pMrProt, long lRRMean_us, long lRRSDev_us) {
  wip(pMrProt, retro::kIdxRRTimeStamp, static_cast<long>(std::time(nullptr)));
  wip(pMrProt, retro::kIdxRRMean, lRRMean_us);
  wip(pMrProt, retro::kIdxRRSDev, lRRSDev_us);
}

bool setRRWindow(MrProt* pMrProt) {
  const PhysioMode m = physioMode(pMrProt);
  // The windows are read for the signal of slot 1, also when the retrospective method sits in slot
  // 2.
  const long lTriggerWindow = pMrProt->physiology().triggerWindow(m.signal1);
  long lMin = 0;
  long lMax = 0;
  if (wip(pMrProt, retro::kIdxFixedRRWindow) == retro::kSwitchOn) {
    // Here the trigger window is a width in ms centred on the scan window; 1000 and 200 give 900
    // to 1100.
    const long lScanWindow_ms = pMrProt->physiology().scanWindow(m.signal1);
    const long lHalf_us = lTriggerWindow * 1000 / 2;
    lMin = lScanWindow_ms - lHalf_us / 1000;
    lMax = lScanWindow_ms + lHalf_us / 1000;
  } else {
    // Otherwise the trigger window counts standard deviations for the full width around the stored
    // mean. A deviation under 10 ms is raised to 10 ms, so a very steady rhythm keeps some
    // tolerance. Mean 1000000 us, deviation 20000 us and window 4 give 960 to 1040 ms.
    long lSDev_us = wip(pMrProt, retro::kIdxRRSDev);
    if (lSDev_us < 10000) lSDev_us = 10000;
    const long lMean_us = wip(pMrProt, retro::kIdxRRMean);
    const long lHalf_us =
        static_cast<long>(static_cast<double>(lTriggerWindow) * static_cast<double>(lSDev_us) * 0.5);
    lMin = (lMean_us - lHalf_us) / 1000;
    lMax = (lMean_us + lHalf_us) / 1000;
  }
  if (lMin < 0) lMin = 0;
  if (lMax > 10000) lMax = 10000;
  wip(pMrProt, retro::kIdxMinRR, lMin);
  wip(pMrProt, retro::kIdxMaxRR, lMax);
  return true;
}

long getRRMean_us(MrProt* pMrProt) {
  const long v = wip(pMrProt, retro::kIdxRRMean);
  // Stored values 0 to 100 count as no measurement and read as 1000000 us; getRRSDev_us does the
  // same with 20000 us.
  return static_cast<uint32_t>(v) > 100u ? v : 1000000;
}

long getRRSDev_us(MrProt* pMrProt) {
  const long v = wip(pMrProt, retro::kIdxRRSDev);
  return static_cast<uint32_t>(v) > 100u ? v : 20000;
}

long getArrhythmiaMode(MrProt* pMrProt) {
  if (!isRetroGatingActive(pMrProt)) return 1;
  const PhysioMode m = physioMode(pMrProt);
  const long lDetection = pMrProt->physiology().arrhythmiaDetection(m.signal1);
  // The stored mode applies with detection values 2 and 4 on the signal of slot 1; otherwise the
  // answer is 1, the same as without retrospective gating.
  return lDetection == 2 || lDetection == 4 ? wip(pMrProt, retro::kIdxArrhythmiaMode) : 1;
}

long getTargetRR_ms(MrProt* pMrProt) {
  if (!isRetroGatingActive(pMrProt)) return 0;
  return pMrProt->physiology().scanWindow(physioMode(pMrProt).signal1);
}

long getRRAccepanceWindow_ms(MrProt* pMrProt) {
  if (!isRetroGatingActive(pMrProt)) return 0;
  return pMrProt->physiology().triggerWindow(physioMode(pMrProt).signal1);
}

long getMinRR_ms(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxMinRR); }
long getMaxRR_ms(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxMaxRR); }
bool isQuarnelTrace(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxPmuTrace) == retro::kSwitchOn; }
bool isDebugMode(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxDebugMode) == retro::kSwitchOn; }
long getPhaseIncrementMode(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxPhaseIncrementMode); }
double getPhaseIncrement(MrProt* pMrProt) {
  return pMrProt->wipMemBlock().adFree(retro::kIdxPhaseIncrementDouble);
}
long getPMUPollInterval(MrProt* pMrProt) { return wip(pMrProt, retro::kIdxPollInterval); }

void formatRRTimeStamp(long lTime_s, char* pszText, unsigned long ulSize) {
  if (pszText == nullptr || ulSize == 0) return;
  // The text is emptied first so that a time gmtime_r cannot convert still leaves a terminated
  // string. A four-digit year needs 25 bytes; in a smaller buffer strftime returns 0 and the text
  // ends up empty.
  pszText[0] = '\0';
  const std::time_t t = static_cast<std::time_t>(lTime_s);
  std::tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return;
  // asctime's form "Www Mmm dd hh:mm:ss yyyy" without its line end.
  if (std::strftime(pszText, ulSize, "%a %b %e %H:%M:%S %Y", &utc) == 0) pszText[0] = '\0';
}

#ifndef SEQ_REALTIME
namespace {

constexpr NLS_STATUS kCardOk = 0x28140001;
constexpr NLS_STATUS kCardError = 0xee14000d;
constexpr long kInitMark = 999;

// The special-card switches and the poll interval live below this key.
constexpr const char* kSequenceKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\ModalityPermanent\\Sequence\\";
// Poll intervals outside this range are not taken from the registry.
constexpr long kPollIntervalDefault = 4;
constexpr long kPollIntervalMax = 10000;

using LongLink = MrUILinkLimited<long>;
using SelLink = MrUILinkSelection<unsigned>;
using BoolLink = MrUILinkSelection<bool>;

// The handlers each wrapper replaced; a saved pointer may be null.
struct SavedHandlers {
  LongLink::GetUnitIdHandler trigWinUnit = nullptr;
  LongLink::GetLimitsHandler trigWinLimits = nullptr;
  MrUILinkString::GetToolTipIdHandler timeToolTip = nullptr;
  BoolLink::IsAvailableHandler captureRRAvailable = nullptr;
  LongLink::IsAvailableHandler acqWinAvailable[2] = {};
  LongLink::GetLimitsHandler acqWinLimits[2] = {};
  LongLink::GetLabelIdHandler acqWinLabel[2] = {};
  LongLink::IsAvailableHandler physPhasAvailable = nullptr;
  SelLink::SetValueHandler sigModeSet = nullptr;
};
// One set for the whole process: the handlers are plain functions with no object to hold these
// pointers. init fills it, and the wrappers below test a pointer before calling through it.
SavedHandlers gSaved;

// Tooltip texts of the special-card parameters, one buffer per handler set; a text stays valid
// until the next tooltip call of the same set.
char gSelectionToolTip[1024];
char gNumberToolTip[1024];
char gSwitchToolTip[1024];

// Looks at slot 1 alone, unlike isRetroGatingActive: with the method in slot 2 the card's
// selections and numbers offer no free choice.
bool retroInSlot1(const MrProt& rProt) { return physioMode(&rProt).method1 == kMethodRetro; }
long block(const MrProt& rProt, long i) { return rProt.wipMemBlock().alFree(i); }
void block(MrProt& rProt, long i, long v) { rProt.wipMemBlock().alFree(i, v); }
intptr_t textArg(const char* pszText) { return reinterpret_cast<intptr_t>(pszText); }

// A tooltip of a text without arguments, composed in the handler set's buffer; text id 2.
template <std::size_t N> unsigned fixedToolTip(char (&acBuffer)[N], const char* pszText, intptr_t* pArgs) {
  // Going through "%s" keeps a percent sign in the text from being read as a format; a text longer
  // than the buffer is cut off.
  std::snprintf(acBuffer, N, "%s", pszText);
  pArgs[0] = textArg(acBuffer);
  return 2;
}

// The list of a limits handler as one record: first value, step and number of values (kind 33
// for more than one value, 17 for one).
template <class T> void setSingleRecord(std::vector<MrLimit<T>>& rList, unsigned long& rVerify) {
  // Replaces whatever the list held with one blank record, which setSteps and setSingle then fill
  // through rList[0]; this call has to come first.
  rList.assign(1, MrLimit<T>());
  rVerify = 1;
}
template <class T> void setSteps(std::vector<MrLimit<T>>& rList, T first, T step, long n) {
  rList[0].setEqualSteps(first, step, static_cast<int32_t>(n));
}

// --- wrappers of the framework's parameters ------------------------------------------------

unsigned trigWinUnit(LongLink* pLink, intptr_t* pArgs, long lIndex) {
  if (isRetroGatingActive(&pLink->prot())) {
    pArgs[0] = textArg("[ms]");
    return 2;
  }
  return gSaved.trigWinUnit ? gSaved.trigWinUnit(pLink, pArgs, lIndex) : 1;
}

// Retrospective gating: one record lo..10000 in steps of lo; else the saved handler.
bool retroWindowLimits(LongLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify, long lIndex,
                       LongLink::GetLimitsHandler pSaved, long lStep) {
  // The count is 10000 / lStep because the first value equals the step: step 10 gives 1000 values
  // from 10 to 10000, step 5 gives 2000.
  if (isRetroGatingActive(&pLink->prot())) {
    setSingleRecord(rList, rVerify);
    setSteps(rList, lStep, lStep, 10000 / lStep);
    return true;
  }
  // The result of the saved handler is dropped and true returned; without a saved handler the list
  // stays as it came in.
  if (pSaved) (void)pSaved(pLink, rList, rVerify, lIndex);
  return true;
}

bool trigWinLimits(LongLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify, long lIndex) {
  return retroWindowLimits(pLink, rList, rVerify, lIndex, gSaved.trigWinLimits, 10);
}

// The measurement time per breath-hold: number-format arguments of the prepared protocol.
unsigned timeToolTip(MrUILinkString* pLink, intptr_t* pArgs, long lIndex) {
  MrProt& rProt = pLink->prot();
  if (!(rProt.NavigatorParam().mode() == 16 && isRetroGatingActive(&rProt)))
    return gSaved.timeToolTip ? gSaved.timeToolTip(pLink, pArgs, lIndex) : 0;
  try {
    Sequence* pSeq = pLink->sequence();
    // The time is read from the sequence's SeqExpo, so the protocol has to prepare first. A failed
    // preparation gives 0, as does an exception, which therefore does not leave the handler.
    if (pSeq == nullptr || !pSeq->prepareForBinarySearch(&rProt)) return 0;
    formatBreathholdTime(pSeq->getSEQ_BUFF()->getSeqExpo()->getMeasTimePerBreathholdUSec() * 1e-6, pArgs);
    return 609;
  } catch (...) {
    return 0;
  }
}

bool captureRRAvailable(BoolLink* pLink, long lIndex) {
  return isArrhythmiaDetectionActive(&pLink->prot()) && gSaved.captureRRAvailable &&
         gSaved.captureRRAvailable(pLink, lIndex);
}

// The two acquisition-window parameters: k = 0 "acq_win1", 1 "acq_win1_for_Capture_RR".
template <int k> bool acqWinAvailable(LongLink* pLink, long lIndex) {
  return isArrhythmiaDetectionActive(&pLink->prot()) && gSaved.acqWinAvailable[k] &&
         gSaved.acqWinAvailable[k](pLink, lIndex);
}
// Handlers carry no data of their own, so k is a template parameter: each instance is a separate
// function that reads its own place in gSaved.
template <int k>
bool acqWinLimits(LongLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify, long lIndex) {
  return retroWindowLimits(pLink, rList, rVerify, lIndex, gSaved.acqWinLimits[k], 5);
}
template <int k> unsigned acqWinLabel(LongLink* pLink, intptr_t* pArgs, long lIndex) {
  if (isRetroGatingActive(&pLink->prot())) return 692;
  return gSaved.acqWinLabel[k] ? gSaved.acqWinLabel[k](pLink, pArgs, lIndex) : 1;
}

bool physPhasAvailable(LongLink* pLink, long lIndex) {
  if (isRetroGatingActive(&pLink->prot())) return false;
  return gSaved.physPhasAvailable && gSaved.physPhasAvailable(pLink, lIndex);
}

bool physPhasLimits(LongLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify, long) {
  setSingleRecord(rList, rVerify);
  // The replaced limits handler is not consulted: retrospective gating offers 1 up to the maximum
  // for the current TR, other modes the single value 1.
  if (isRetroGatingActive(&pLink->prot()))
    setSteps(rList, 1L, 1L, fCalcRetroMaxPhases(&pLink->prot()));
  else
    rList[0].setSingle(1);
  return true;
}

unsigned sigModeSet(SelLink* pLink, unsigned uValue, long lIndex) {
  // The saved handler runs first so that physioMode below reads the protocol after the new mode
  // was set. Its result is returned whatever is reset afterwards.
  const unsigned uResult = gSaved.sigModeSet ? gSaved.sigModeSet(pLink, uValue, lIndex) : 0;
  MrProt& rProt = pLink->prot();
  const PhysioMode m = physioMode(&rProt);
  MrPhysiology& rPhysio = rProt.physiology();
  if (isRetroGatingActive(&rProt)) {
    // Choosing retrospective gating sets arrhythmia detection to 1 for both signals, the value
    // isArrhythmiaDetectionActive takes as off, and resets the window of slot 1 to 1000 ms with a
    // width of 200 ms. Other modes reset just the scan window.
    rPhysio.arrhythmiaDetection(m.signal1, 1);
    rPhysio.arrhythmiaDetection(m.signal2, 1);
    rPhysio.scanWindow(m.signal1, 1000);
    rPhysio.triggerWindow(m.signal1, 200);
  } else {
    rPhysio.scanWindow(m.signal1, 1000);
  }
  return uResult;
}

// --- special-card selections (positions 2..5) ---------------------------------------------

struct SelectionCard {
  const char* label;
  const char* texts[3];
  // Number of codes on offer, counted from 1; a null in texts marks a place beyond it.
  long codes;
  const char* toolTip;
};
// Order matters: selectionAt takes position - 2 as the index, so the rows must follow block
// entries 2 to 5.
const SelectionCard kSelections[] = {
    {"Arrhythmia Handling", {"None", "Ignore", "Repeat"}, 3, nullptr},
    {"Image Recon", {"Linear Interp", "Mean", nullptr}, 2, "Algorithm used for interpolation of raw data"},
    {"Variable Segmentation", {"Off", "12C-21", nullptr}, 2, "Variable density segmentation algorithm"},
    {"RF Phase Increment", {"Default", "Constant", "Linear"}, 3,
     "Defines the algorithm that is used to set the phase of the RF pulses"},
};
const SelectionCard* selectionAt(long lPos) { return lPos >= 2 && lPos <= 5 ? &kSelections[lPos - 2] : nullptr; }
// The code sits from bit 16 upwards and the low half is the constant 2: code 3 becomes 3 * 65536 +
// 2 = 196610, and selectionCode gets 3 back by shifting. It keeps one byte, so codes above 255
// would not survive.
constexpr unsigned selectionValue(long lCode) { return static_cast<unsigned>(lCode) * 65536u + 2u; }
constexpr long selectionCode(unsigned uValue) { return static_cast<long>((uValue >> 16) & 0xFFu); }

unsigned selLabel(SelLink* pLink, intptr_t* pArgs, long) {
  const SelectionCard* c = selectionAt(pLink->position());
  pArgs[0] = textArg(c ? c->label : "Invalid");
  return 2;
}

// The stand-in's format handler carries no text argument: the kind id "none".
unsigned selFormat(SelLink*, long) { return 1; }

unsigned selValue(SelLink* pLink, long) {
  return selectionValue(block(pLink->prot(), pLink->position()) & 0xFF);
}

unsigned selSetValue(SelLink* pLink, unsigned uValue, long lIndex) {
  // Stores the code, then returns the value the link reports rather than uValue, so the caller
  // sees what was kept.
  block(pLink->prot(), pLink->position(), selectionCode(uValue));
  return pLink->value(lIndex);
}

bool alwaysAvailable(SelLink*, long) { return true; }

bool selOptions(SelLink* pLink, std::vector<unsigned>& rOptions, unsigned long& rVerify, long) {
  const long lPos = pLink->position();
  const SelectionCard* c = selectionAt(lPos);
  if (c == nullptr) return false;
  rVerify = 1;
  rOptions.clear();
  MrProt& rProt = pLink->prot();
  // With the retrospective method in slot 1 the full list of codes is offered. Otherwise there is
  // a single choice: the arrhythmia mode is also written back to 1 in the protocol, so asking for
  // its options has a side effect, while the other selections show their stored code.
  if (retroInSlot1(rProt)) {
    for (long code = 1; code <= c->codes; ++code) rOptions.push_back(selectionValue(code));
  } else if (lPos == retro::kIdxArrhythmiaMode) {
    block(rProt, lPos, 1);
    rOptions.push_back(selectionValue(1));
  } else {
    rOptions.push_back(selectionValue(block(rProt, lPos)));
  }
  return true;
}

unsigned selToolTip(SelLink* pLink, intptr_t* pArgs, long) {
  gSelectionToolTip[0] = '\0';
  const long lPos = pLink->position();
  const SelectionCard* c = selectionAt(lPos);
  if (c == nullptr) return 0;
  // This text shows the current minimum RR from the protocol, so it is composed anew at each call;
  // the arrhythmia row has no fixed text.
  if (lPos == retro::kIdxArrhythmiaMode) {
    const long lMinRR = block(pLink->prot(), retro::kIdxMinRR);
    std::snprintf(gSelectionToolTip, sizeof gSelectionToolTip,
                  "  None: The measurement proceeds without regarding RR durations"
                  "\nIgnore: Spurious ECG triggers are ignored when the RR period is less than %3ld ms"
                  "\nRepeat: Data acquired within any RR interval is reacquired when the RR period is less than "
                  "%3ld ms",
                  lMinRR, lMinRR);
    pArgs[0] = textArg(gSelectionToolTip);
    return 2;
  }
  return fixedToolTip(gSelectionToolTip, c->toolTip, pArgs);
}

// --- special-card numbers (positions 6..9) --------------------------------------------------

struct NumberCard {
  const char* label;
  const char* unit;
  const char* toolTip;
};
// Rows follow block entries 6 to 9, as numberAt uses position - 6.
const NumberCard kNumbers[] = {
    {"Cutoff Time", "[ms]", "Not yet defined"},
    {"Recon Aperture", "%%", "Not yet defined"},
    {"Minimum RR", "[ms]", "Minimum RR period; check for extrasystole events"},
    {"Maximum RR", "[ms]", "Maximum RR period; timeout waiting for trigger"},
};
const NumberCard* numberAt(long lPos) { return lPos >= 6 && lPos <= 9 ? &kNumbers[lPos - 6] : nullptr; }

unsigned numLabel(LongLink* pLink, intptr_t* pArgs, long) {
  const NumberCard* c = numberAt(pLink->position());
  pArgs[0] = textArg(c ? c->label : "Invalid");
  return 2;
}

unsigned numUnit(LongLink* pLink, intptr_t* pArgs, long) {
  const NumberCard* c = numberAt(pLink->position());
  pArgs[0] = textArg(c ? c->unit : "?");
  return 2;
}

bool numAvailable(LongLink* pLink, long) {
  const long lPos = pLink->position();
  if (lPos == 6 || lPos == 7) return true;
  // The two RR limits can be edited while the fixed RR window is switched on; otherwise they are
  // hidden.
  if (lPos == retro::kIdxMinRR || lPos == retro::kIdxMaxRR)
    return block(pLink->prot(), retro::kIdxFixedRRWindow) == retro::kSwitchOn;
  return false;
}

bool numLimits(LongLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify, long) {
  setSingleRecord(rList, rVerify);
  const MrProt& rProt = pLink->prot();
  const long lPos = pLink->position();
  long lMin = 0;
  long lMax = 0;
  long lStep = 1;
  if (numberAt(lPos) == nullptr) {
    // nothing but 0
  } else if (!retroInSlot1(rProt)) {
    lMin = lMax = block(rProt, lPos);
  } else if (lPos == retro::kIdxCutoffTime) {
    // At most 80 percent of the maximum RR: 2000 ms gives 0 to 1600.
    lMax = static_cast<long>(0.8 * static_cast<double>(block(rProt, retro::kIdxMaxRR)));
  } else if (lPos == retro::kIdxReconAperture) {
    lMin = 100;
    lMax = 400;
    lStep = 25;
  } else if (lPos == retro::kIdxMinRR) {
    // The gap of 10 ms, one step, keeps the minimum below the maximum from both sides. With a
    // maximum of 2000 the minimum runs from 0 to 1990; with a minimum of 400 the maximum runs from
    // 410 to 10000.
    lMax = block(rProt, retro::kIdxMaxRR) - 10;
    lStep = 10;
  } else {
    lMin = block(rProt, retro::kIdxMinRR) + 10;
    lMax = 10000;
    lStep = 10;
  }
  // An empty range, such as a maximum RR of 0 giving 0 to -10 for the minimum, leaves the record
  // blank and still returns true.
  if (lMax < lMin) return true;
  // A range smaller than a step is one value. Otherwise the first value counts too, hence + 1: 100
  // to 400 in steps of 25 makes 300 / 25 + 1 = 13.
  if (lMax - lMin < lStep)
    rList[0].setSingle(lMin);
  else
    setSteps(rList, lMin, lStep, (lMax - lMin) / lStep + 1);
  return true;
}

long numValue(LongLink* pLink, long) { return block(pLink->prot(), pLink->position()); }

long numSetValue(LongLink* pLink, long lValue, long) {
  block(pLink->prot(), pLink->position(), lValue);
  return lValue;
}

unsigned numToolTip(LongLink* pLink, intptr_t* pArgs, long) {
  gNumberToolTip[0] = '\0';
  const NumberCard* c = numberAt(pLink->position());
  return c ? fixedToolTip(gNumberToolTip, c->toolTip, pArgs) : 0;
}

// --- special-card switches (positions 11..14) -----------------------------------------------

struct SwitchCard {
  const char* label;
  const char* toolTip;
};
const SwitchCard kSwitches[] = {
    {"First image TT=0",
     "When selected, the reconstruction is scrolled so that the first cine frame is calculated at TT=0"},
    {"Quarnel Trace", "Select this to display the Quarnel trace"},
    {"Debug Mode", "Select this to display debugging information"},
    {"Fixed RR Window",
     "If selected, a fixed RR window is calculated for arrhythmia detection.  The window limits are:\n"
     "RRMean +/- 0.5 * n * RRStdDev, where RRMean and RRStdDev are determined once, at the time \"Apply\"\n"
     "is pressed, and n is the \"Trigger Window\" value shown on the Physio card.\n"
     "If NOT selected, the RR window is dynamically calculated for every heartbeat, using the same\n"
     "algorithm, but with the immediate values of RRMean and RRStdDev."},
};
const SwitchCard* switchAt(long lPos) { return lPos >= 11 && lPos <= 14 ? &kSwitches[lPos - 11] : nullptr; }

unsigned swLabel(BoolLink* pLink, intptr_t* pArgs, long) {
  const SwitchCard* c = switchAt(pLink->position());
  pArgs[0] = textArg(c ? c->label : "Invalid");
  return 2;
}

bool swAvailable(BoolLink*, long) { return true; }

// A stored value other than kSwitchOff shows as on, while isDebugMode and isQuarnelTrace test for
// kSwitchOn, so the entry has to hold one of the two constants.
bool swValue(BoolLink* pLink, long) { return block(pLink->prot(), pLink->position()) != retro::kSwitchOff; }

bool swSetValue(BoolLink* pLink, bool bValue, long) {
  block(pLink->prot(), pLink->position(), bValue ? retro::kSwitchOn : retro::kSwitchOff);
  return true;
}

unsigned swToolTip(BoolLink* pLink, intptr_t* pArgs, long) {
  gSwitchToolTip[0] = '\0';
  const SwitchCard* c = switchAt(pLink->position());
  return c ? fixedToolTip(gSwitchToolTip, c->toolTip, pArgs) : 0;
}

// One set of handlers serves all selections; they find their parameter through pLink->position(),
// the block index given to _create in init.
void installSelection(SelLink* p) {
  p->registerGetLabelIdHandler(selLabel);
  p->registerGetOptionsHandler(selOptions);
  p->registerIsAvailableHandler(alwaysAvailable);
  p->registerGetValueHandler(selValue);
  p->registerSetValueHandler(selSetValue);
  p->registerFormatHandler(selFormat);
  p->registerGetToolTipIdHandler(selToolTip);
}

void installNumber(LongLink* p) {
  p->registerGetLabelIdHandler(numLabel);
  p->registerGetUnitIdHandler(numUnit);
  p->registerIsAvailableHandler(numAvailable);
  p->registerGetLimitsHandler(numLimits);
  p->registerGetValueHandler(numValue);
  p->registerSetValueHandler(numSetValue);
  p->registerGetToolTipIdHandler(numToolTip);
}

void installSwitch(BoolLink* p) {
  p->registerGetLabelIdHandler(swLabel);
  p->registerIsAvailableHandler(swAvailable);
  p->registerGetValueHandler(swValue);
  p->registerSetValueHandler(swSetValue);
  p->registerGetToolTipIdHandler(swToolTip);
}

// The registry switch of one special-card parameter; 0 (after the failure line) when it cannot
// be read.
long readSwitch(const char* pszKeyName, const char* pszFailure) {
  // A key that cannot be read gives 0, which init takes as not wanted, so its parameter is not
  // created.
  const std::string sKey = std::string(kSequenceKey) + pszKeyName;
  long lSwitch = 0;
  if (!RegIntOperator(false, HKEY_LOCAL_MACHINE, sKey.c_str(), "SEQ_SPECIAL_CARD", 1, &lSwitch, 0)) {
    std::printf("%s\n", pszFailure);
    return 0;
  }
  return lSwitch;
}

} // namespace

void formatBreathholdTime(double dTime_s, intptr_t* pArgs) {
  // One decimal below 10 s, none from 10 s on. Both numbers are read back from the rounded text,
  // so a carry is already in them: 7.36 gives 7 and 4, 9.97 prints as 10.0 and gives 10 and 0,
  // 12.6 gives 13 with no fraction. pArgs needs room for five values.
  const int d = dTime_s < 10.0 ? 1 : 0;
  char acText[64];
  std::snprintf(acText, sizeof acText, "%.*f", d, dTime_s);
  long lIntegral = 0;
  long lFraction = 0;
  if (std::sscanf(acText, "%ld.%ld", &lIntegral, &lFraction) < 2) lFraction = 0;
  // The sign comes from the text because -0.3 reads back with an integral part of 0, which has
  // lost it.
  pArgs[0] = acText[0] == '-' ? 399 : 127;
  pArgs[1] = lIntegral < 0 ? -lIntegral : lIntegral;
  pArgs[2] = d == 1 ? 46 : 32;
  pArgs[3] = d;
  pArgs[4] = lFraction;
}

// The order of the defaults is the order of the protocol block: prep writes the eight card values
// to consecutive entries from kIdxArrhythmiaMode on and the four switches from
// kIdxFirstImageAtZero on.
RetroUI::RetroUI()
    : m_alCardDefaults{3, 1, 1, 2, 0, 100, 400, 2000}, m_dDefaultPhaseIncrement(180.0),
      m_alDefaultSwitches{1, 2, 2, 1} {}

RetroUI::~RetroUI() = default;

NLS_STATUS RetroUI::init(SeqLim* pSeqLim) {
  struct Switch {
    const char* key;
    const char* failure;
    long value = 0;
  };
  // The values are picked by index further down, so a new row goes at the end or the indices
  // change with it.
  Switch aSwitches[] = {
      {"TRetroDebug", " Cannot retrieve TRetroDebug-ulSeqSpecialCardDebug from registry"},
      {"TRetroArrhythmiaMode", " Cannot retrieve TRetroArrhythmiaMode-ulSeqSpecialCardArrhythmiaMode from registry"},
      {"TRetroReconMode", " Cannot retrieve TRetroReconMode-ulSeqSpecialCardReconMode from registry"},
      {"TRetroCutoff", " Cannot retrieve TRetroCutoff-ulSeqSpecialCardCutoff from registry"},
      {"TRetroReconAperture", " Cannot retrieve TRetroReconAperture-ulSeqSpecialCardReconAperture from registry"},
      {"TRetroFixedRRWindow", " Cannot retrieve TRetroFixedRRWindow-ulSeqSpecialCardFixedRRWindow from registry"},
  };
  for (Switch& s : aSwitches) s.value = readSwitch(s.key, s.failure);

  // A parameter that is not found gives null and is skipped. Registering a handler returns the one
  // it replaces, which the wrapper calls when retrospective gating is off.
  if (auto* p = _search<LongLink>(pSeqLim, "trig_win")) {
    gSaved.trigWinUnit = p->registerGetUnitIdHandler(trigWinUnit);
    gSaved.trigWinLimits = p->registerGetLimitsHandler(trigWinLimits);
  }
  if (auto* p = _search<MrUILinkString>(pSeqLim, "time")) gSaved.timeToolTip = p->registerGetToolTipIdHandler(timeToolTip);
  if (auto* p = _search<BoolLink>(pSeqLim, "capture_rr"))
    gSaved.captureRRAvailable = p->registerIsAvailableHandler(captureRRAvailable);
  // The tooltip handler is cleared and not kept, here and for the Capture_RR twin; the other three
  // are wrapped.
  if (auto* p = _search<LongLink>(pSeqLim, "acq_win1")) {
    gSaved.acqWinAvailable[0] = p->registerIsAvailableHandler(acqWinAvailable<0>);
    gSaved.acqWinLimits[0] = p->registerGetLimitsHandler(acqWinLimits<0>);
    gSaved.acqWinLabel[0] = p->registerGetLabelIdHandler(acqWinLabel<0>);
    (void)p->registerGetToolTipIdHandler(nullptr);
  }
  if (auto* p = _search<LongLink>(pSeqLim, "acq_win1_for_Capture_RR")) {
    gSaved.acqWinAvailable[1] = p->registerIsAvailableHandler(acqWinAvailable<1>);
    gSaved.acqWinLimits[1] = p->registerGetLimitsHandler(acqWinLimits<1>);
    gSaved.acqWinLabel[1] = p->registerGetLabelIdHandler(acqWinLabel<1>);
    (void)p->registerGetToolTipIdHandler(nullptr);
  }
  // The old limits handler is discarded, because physPhasLimits answers for all modes by itself.
  if (auto* p = _search<LongLink>(pSeqLim, "phys_phas")) {
    gSaved.physPhasAvailable = p->registerIsAvailableHandler(physPhasAvailable);
    (void)p->registerGetLimitsHandler(physPhasLimits);
  }
  if (auto* p = _search<SelLink>(pSeqLim, "sig_mode1")) gSaved.sigModeSet = p->registerSetValueHandler(sigModeSet);

  // The special-card parameters, each at the block index it edits.
  const long lDebug = aSwitches[0].value, lArrhythmia = aSwitches[1].value, lRecon = aSwitches[2].value;
  const long lCutoff = aSwitches[3].value, lAperture = aSwitches[4].value, lFixedRR = aSwitches[5].value;
  // The third argument of _create is the block entry, and the handlers rely on it; the number in
  // the name is separate. A switch of 0 leaves its parameter out, and init still returns kCardOk.
  if (lArrhythmia != 0)
    if (auto* p = _create<SelLink>(pSeqLim, "seq_wip1", retro::kIdxArrhythmiaMode).link()) installSelection(p);
  if (lRecon != 0)
    if (auto* p = _create<SelLink>(pSeqLim, "seq_wip2", retro::kIdxImageRecon).link()) installSelection(p);
  if (lAperture != 0)
    if (auto* p = _create<LongLink>(pSeqLim, "seq_wip3", retro::kIdxReconAperture).link()) installNumber(p);
  if (lDebug != 0)
    if (auto* p = _create<BoolLink>(pSeqLim, "seq_wip6", retro::kIdxPmuTrace).link()) installSwitch(p);
  if (lFixedRR != 0)
    if (auto* p = _create<BoolLink>(pSeqLim, "seq_wip10", retro::kIdxFixedRRWindow).link()) installSwitch(p);
  if (lCutoff != 0)
    if (auto* p = _create<LongLink>(pSeqLim, "seq_wip11", retro::kIdxCutoffTime).link()) installNumber(p);
  return kCardOk;
}

NLS_STATUS RetroUI::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  MrProt& rProt = *pMrProt;
  // Zero means a protocol without card values; the mark written below keeps later calls from
  // replacing edited values with the defaults.
  if (block(rProt, retro::kIdxInitMark) == 0) {
    // A protocol without the card's values gets its defaults in every call context, so that a
    // protocol that never went through a protocol update prepares as well; the physiology card's
    // windows are set only in a protocol update, and only for a signal (the "no signal" entry has
    // no windows of its own).
    block(rProt, retro::kIdxInitMark, kInitMark);
    for (long i = 0; i < 8; ++i) block(rProt, retro::kIdxArrhythmiaMode + i, m_alCardDefaults[i]);
    rProt.wipMemBlock().adFree(retro::kIdxPhaseIncrementDouble, m_dDefaultPhaseIncrement);
    for (long i = 0; i < 4; ++i) block(rProt, retro::kIdxFirstImageAtZero + i, m_alDefaultSwitches[i]);
    block(rProt, retro::kIdxRRTimeStamp, 0);
    block(rProt, 18, 90);
    const PhysioMode m = physioMode(&rProt);
    if (pSeqLim->isContextPrepForMrProtUpdate() && m.signal1 != SEQ::SIGNAL_NONE) {
      rProt.physiology().scanWindow(m.signal1, 1000);
      rProt.physiology().triggerWindow(m.signal1, 200);
    }
  }
  block(rProt, 19, 1);

  long lPoll = 0;
  const std::string sKey = std::string(kSequenceKey) + "TRetroPMUPollInterval";
  // Read anew at each call, outside the branch for new protocols, so the registry replaces an
  // interval stored in the protocol. Values of 1 to 10000 are taken; 0, 20000 or a failed read
  // give 4.
  if (!RegIntOperator(false, HKEY_LOCAL_MACHINE, sKey.c_str(), "V1", 1, &lPoll, kPollIntervalDefault)) {
    std::printf(" Cannot retrieve TRetroPMUPollInterval-V1 from registry\n");
    lPoll = kPollIntervalDefault;
  } else if (lPoll < 1 || lPoll > kPollIntervalMax) {
    std::printf(" TRetroPMUPollInterval-V1 %ld outside 1..%ld, using %ld\n", lPoll, kPollIntervalMax,
                kPollIntervalDefault);
    lPoll = kPollIntervalDefault;
  }
  block(rProt, retro::kIdxPollInterval, lPoll);
  return block(rProt, retro::kIdxInitMark) != 0 ? kCardOk : kCardError;
}

bool RegIntOperator(bool bVolatileKey, HKEY hRoot, const char* pszKeyPath, const char* pszValueName,
                    long lOperation, long* plValue, long lDefault) {
  static constexpr RegistryIntReport kReport{"RegIntOperator", true, REG_INVALID_PARAMETER};
  return fRegistryIntOperation(kReport, bVolatileKey, hRoot, pszKeyPath, pszValueName, lOperation, plValue, lDefault);
}
#endif
