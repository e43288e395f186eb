// The view-sharing special card (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_quendo/AdvMRAUI.h"

#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano_UI.h"
#include "RuDaviduz/MrImaging/seq/common/RegistryIntOperator.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "sequtil/SUMeas.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace {

constexpr NLS_STATUS kCardOk = 0x28140001u;
// Valid long positions are 0 to 31 and valid double positions 0 to 11; the four access functions
// below test against these two limits.
constexpr long kPositions = 32;    // long positions stay inside the block's first 32 longs
constexpr long kDoublePositions = 12;

// A module text buffer: pieces are appended with bounded formatting; a piece that does not fit is
// cut at the buffer's end.
struct TextBuffer {
  char text[2048] = {};
  std::size_t used = 0;
  void clear() {
    used = 0;
    text[0] = '\0';
  }
  __attribute__((format(printf, 2, 3))) void add(const char* pszFormat, ...) {
    // One byte is kept for the closing zero. At used = 2047 the buffer is full and further pieces
    // are dropped.
    if (used + 1 >= sizeof(text)) return;
    va_list args;
    va_start(args, pszFormat);
    const int n = std::vsnprintf(text + used, sizeof(text) - used, pszFormat, args);
    va_end(args);
    // vsnprintf returns the length the whole piece would have had, not what was written, so the
    // sum is capped. With used = 2000 and a piece of 100 characters, used becomes 2047 and not
    // 2100; a negative result, an error, leaves it unchanged.
    if (n > 0) used = std::min(sizeof(text) - 1, used + static_cast<std::size_t>(n));
  }
};
// The handlers hand out pointers into these buffers, so the text must outlive the call. It holds
// until the next tip of the same family clears the buffer; one buffer per family keeps a long tip
// from overwriting a selection tip.
TextBuffer g_LongTip, g_DoubleTip, g_BoolTip, g_SelTip, g_Timing;

// Gives null for a null link, a link without a sequence and a sequence that is not a cMekano, so
// callers test one pointer instead of three.
cMekano* mekanoOf(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink != nullptr ? pLink->sequence() : nullptr;
  return pSeq != nullptr ? dynamic_cast<cMekano*>(pSeq->getSeq()) : nullptr;
}
AdvMRAUI* cardOf(MrUILinkBase* pLink) {
  cMekano* p = mekanoOf(pLink);
  return p != nullptr ? p->getpAdvMRAUI() : nullptr;
}
SeqExpo* expoOf(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink != nullptr ? pLink->sequence() : nullptr;
  return pSeq != nullptr ? pSeq->getSEQ_BUFF()->getSeqExpo() : nullptr;
}
// Unlike the lookups above, this needs a link that is not null. The result of the preparation is
// dropped, so callers go on with whatever values the protocol and the sequence then hold.
void prepareForScanTime(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  if (pSeq != nullptr) (void)pSeq->prepareForScanTimeCalculation(&pLink->prot());
}

// Block access by position (a position outside the block reads 0 and is not written).
long wipLong(const MrProt& rProt, long lPosition) {
  return lPosition >= 0 && lPosition < kPositions ? rProt.wipMemBlock().alFree(lPosition) : 0;
}
void setWipLong(MrProt& rProt, long lPosition, long lValue) {
  if (lPosition >= 0 && lPosition < kPositions) rProt.wipMemBlock().alFree(lPosition, lValue);
}
double wipDouble(const MrProt& rProt, long lPosition) {
  return lPosition >= 0 && lPosition < kDoublePositions ? rProt.wipMemBlock().adFree(lPosition) : 0.0;
}
void setWipDouble(MrProt& rProt, long lPosition, double dValue) {
  if (lPosition >= 0 && lPosition < kDoublePositions) rProt.wipMemBlock().adFree(lPosition, dValue);
}

// getPhysioMode fills two pairs of signal and method; this keeps the method of the first pair,
// firstSignal its signal. METHOD_NONE is what the handlers below take as no triggering.
long firstMethod(const MrProt& rProt) {
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  rProt.physiology().getPhysioMode(s1, m1, s2, m2);
  return m1;
}
long firstSignal(const MrProt& rProt) {
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  rProt.physiology().getPhysioMode(s1, m1, s2, m2);
  return s1;
}

// Just the pointer is passed on, so pszText must be a literal or one of the static buffers. The
// return value is 2 even when there is no argument array to fill.
unsigned text(intptr_t* pArgs, const char* pszText) {
  if (pArgs != nullptr) pArgs[0] = reinterpret_cast<intptr_t>(pszText);
  return 2;
}
unsigned tip(intptr_t* pArgs, TextBuffer& rBuffer) { return text(pArgs, rBuffer.text); }

// A run of limit values from lowest to highest: refused when highest is below lowest or the step
// is not positive; one value when the range is below one step.
template <class T> bool run(std::vector<MrLimit<T>>& rList, T lowest, T highest, T step) {
  if (highest < lowest || !(step > T(0))) return false;
  MrLimit<T> l;
  if (highest - lowest < step) {
    l = MrLimit<T>(lowest, step, 1, 0x11);
  } else {
    // The tiny addition keeps a floating-point quotient such as 89.9999999999 from being cut to
    // 89, which would lose the highest value. Integer types need no such help, and there a
    // remainder drops off: 1 to 10 in steps of 4 gives 1, 5 and 9.
    const auto n = static_cast<int32_t>(1 + static_cast<long>((highest - lowest) / step + (std::is_floating_point_v<T> ? 1e-9 : 0)));
    l = MrLimit<T>(lowest, step, n, 0x21);
  }
  rList.push_back(l);
  return true;
}
template <class T> bool single(std::vector<MrLimit<T>>& rList, T value) {
  rList.push_back(MrLimit<T>(value, T(1), 1, 0x11));
  return true;
}

// An option is its small number in the upper half plus 2 in the lower half: 3 becomes 3 * 65536 +
// 2 = 196610. selSetValue and selOptionName get the number back with a shift by 16.
constexpr unsigned code(unsigned uValue) { return (uValue << 16) + 2; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Defaults, registration and preparation

int32_t AdvMRAUI::defaultLong(long lPosition) {
  switch (lPosition) {
  case 2: return 2000;
  case 4: return -1;
  case 5: return 1;
  case 6: return 100;
  case 7: return 10;
  case 8: return 16;
  case 9: return 500;
  case 10: case 11: case 12: case 13: case 15: case 16: case 24: return 1;
  case 14: return 2;
  case 17: case 18: return 3;
  case 19: case 20: case 21: case 22: return 2;
  case 23: return 1;
  default: return 0;
  }
}

double AdvMRAUI::defaultDouble(long lPosition) {
  switch (lPosition) {
  case 2: return 33.0;
  case 3: return 50.0;
  case 4: return 30.0;
  case 5: return 1.0;
  case 7: return 3.0;
  case 11: return 100.0;
  default: return 0.0;
  }
}

// Brings the protocol's free block to the current layout before the handlers use it. The number at
// long position 1 tells the state: 0 is an unused block that gets every default, a lower number is
// an older layout that is converted, and the current number is left alone. A null protocol is
// accepted and counts as success.
NLSStatus AdvMRAUI::prep(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  if (pMrProt == nullptr) return NLSStatus(kCardOk);
  MrProt& P = *pMrProt;
  if (wipLong(P, 1) == 0) {
    // Writing the version here also keeps the conversion below from running on a block that was
    // just filled.
    setWipLong(P, 1, kDataVersion);
    setWipLong(P, 2, defaultLong(2));
    // The loop starts at 4, so long position 3 is not touched. Double position 1 gets its 999.0
    // separately, because defaultDouble would give 0 for it.
    for (long n = 4; n <= 24; ++n) setWipLong(P, n, defaultLong(n));
    setWipDouble(P, 1, 999.0);
    for (long n = 2; n <= 11; ++n) setWipDouble(P, n, defaultDouble(n));
  }
  if (wipLong(P, 1) < kDataVersion) {
    // The older layout kept an interpolation factor at position 4, the current one a switch at 21.
    // A factor of 2 turns the switch on (1), a factor of 1 turns it off (2), and anything lower
    // leaves it as it is. Position 4 must be read before the -1 below overwrites it.
    if (wipLong(P, 4) > 1) setWipLong(P, 21, 1);
    else if (wipLong(P, 4) == 1) setWipLong(P, 21, 2);
    setWipLong(P, 4, -1);
    setWipLong(P, 1, kDataVersion);
  }
  // Applies to blocks of every version: a count of 0 or less is replaced by the default of 500.
  if (wipLong(P, 9) <= 0) setWipLong(P, 9, 500);
  return NLSStatus(kCardOk);
}

namespace {

// The handlers are shared by all long parameters and tell them apart by the link's position. With
// bSet false the link keeps the set handler it already has.
template <class L> void installLongFamily(L* p, bool bSet) {
  using namespace advmra_ui;
  p->registerGetLabelIdHandler(longLabel);
  p->registerGetUnitIdHandler(longUnit);
  p->registerIsAvailableHandler(longIsAvailable);
  p->registerGetLimitsHandler(longGetLimits);
  p->registerGetValueHandler(longGetValue);
  if (bSet) p->registerSetValueHandler(longSetValue);
  p->registerGetToolTipIdHandler(longToolTip);
}
void installDoubleFamily(MrUILinkLimited<double>* p) {
  using namespace advmra_ui;
  p->registerGetLabelIdHandler(doubleLabel);
  p->registerGetUnitIdHandler(doubleUnit);
  p->registerIsAvailableHandler(doubleIsAvailable);
  p->registerGetLimitsHandler(doubleGetLimits);
  p->registerGetValueHandler(doubleGetValue);
  p->registerSetValueHandler(doubleSetValue);
  p->registerGetToolTipIdHandler(doubleToolTip);
  p->registerGetPrecisionHandler(doublePrecision);
}
void installBoolFamily(MrUILinkSelection<bool>* p) {
  using namespace advmra_ui;
  p->registerGetLabelIdHandler(boolLabel);
  p->registerIsAvailableHandler(boolIsAvailable);
  p->registerGetOptionsHandler(boolGetOptions);
  p->registerGetValueHandler(boolGetValue);
  p->registerSetValueHandler(boolSetValue);
  p->registerGetToolTipIdHandler(boolToolTip);
}
// Works as installLongFamily does, with a format handler added; selections found rather than
// created on the card are installed with bSet false.
void installSelFamily(MrUILinkSelection<unsigned>* p, bool bSet) {
  using namespace advmra_ui;
  p->registerGetLabelIdHandler(selLabel);
  p->registerGetOptionsHandler(selGetOptions);
  p->registerIsAvailableHandler(selIsAvailable);
  p->registerGetValueHandler(selGetValue);
  if (bSet) p->registerSetValueHandler(selSetValue);
  p->registerFormatHandler(selFormat);
  p->registerGetToolTipIdHandler(selToolTip);
}

// A switch that cannot be read prints its message and counts as off; any value except 0 counts as
// on.
bool readSwitch(const char* pszName, const char* pszFailure) {
  int32_t lValue = 0;
  if (!myRegIntOperator(HKEY_LOCAL_MACHINE, AdvMRAUI::kRegistryKey, pszName, 1, &lValue, 0)) {
    std::printf("%s\n", pszFailure);
    return false;
  }
  return lValue != 0;
}

} // namespace

// Reads the switches, hooks into existing links and then fills the card. The switches have to come
// first, because they decide which parameters are created at the end and which options
// selGetOptions offers. A link that is not found or not created is passed over, and the result is
// still success.
NLSStatus AdvMRAUI::registerUI(SeqLim* pSeqLim) {
  using namespace advmra_ui;
  static const char* const kCannot =
      "Cannot access registry key SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\MEKANO";
  m_bEnableFullUI = readSwitch("EnableFullUI", kCannot);
  m_bEnableKyKzImages = readSwitch("EnableKyKzImages", kCannot);
  m_bEnableSparseMatrix = readSwitch("EnableSparseMatrix", kCannot);
  (void)readSwitch("TestMode", " Another error");
  // Both features would create a parameter under the tag seq_wip14, so they exclude each other and
  // the KyKz images win.
  if (m_bEnableKyKzImages && m_bEnableSparseMatrix) {
    std::printf("Both m_bEnableKyKzImages and  m_bEnableSparseMatrix are true\n");
    std::printf("..disabling m_bEnableSparseMatrix, since there is no room on the special card for it\n");
    m_bEnableSparseMatrix = false;
  }

  // Existing links: a displaced handler equal to ours is never kept (a second registration).
  if (auto* p = _search<MrUILinkString>(pSeqLim, "time")) {
    // Registering returns the handler that was there before, and timeToolTip falls back to it. If
    // a second registration stored our own handler here, that fallback would call itself without
    // end; the same holds for the three links that follow.
    const auto prev = p->registerGetToolTipIdHandler(timeToolTip);
    if (prev != timeToolTip) m_pTimeToolTip = prev;
  }
  if (auto* p = _search<MrUILinkSelection<unsigned>>(pSeqLim, "sig_mode1")) {
    const auto prev = p->registerSetValueHandler(sigMode1SetValue);
    if (prev != sigMode1SetValue) m_pSigMode1Set = prev;
  }
  if (auto* p = _search<MrUILinkLimited<long>>(pSeqLim, "acq_win1")) {
    const auto prev = p->registerGetLimitsHandler(acqWin1GetLimits);
    if (prev != acqWin1GetLimits) m_pAcqWin1Limits = prev;
  }
  if (auto* p = _search<MrUILinkLimited<long>>(pSeqLim, "trig_delay1")) {
    const auto prev = p->registerGetLimitsHandler(trigDelay1GetLimits);
    if (prev != trigDelay1GetLimits) m_pTrigDelay1Limits = prev;
  }
  // The handlers displaced here and on the next link are not kept, since timeToCenterPrecision and
  // esSetValue do not call on to them.
  if (auto* p = _search<MrUILinkLimited<double>>(pSeqLim, "time_to_center")) p->registerGetPrecisionHandler(timeToCenterPrecision);
  if (auto* p = _search<MrUILinkSelection<bool>>(pSeqLim, "es")) p->registerSetValueHandler(esSetValue);

  // The card's parameters.
  if (auto* p = _create<MrUILinkSelection<bool>>(pSeqLim, "seq_wip1", 23).link()) installBoolFamily(p);
  if (auto* p = _create<MrUILinkLimited<long>>(pSeqLim, "seq_wip2", 8).link()) installLongFamily(p, true);
  if (auto* p = _create<MrUILinkSelection<unsigned>>(pSeqLim, "seq_wip3", 24).link()) installSelFamily(p, true);
  // Tag and position are paired by hand and do not run in step: seq_wip4 is the ring width at
  // double position 11, while seq_wip5 to seq_wip7 are the weights at 8 to 10.
  const struct {
    const char* tag;
    long position;
  } doubles[] = {{"seq_wip4", 11}, {"seq_wip5", 8}, {"seq_wip6", 9}, {"seq_wip7", 10}};
  for (const auto& d : doubles)
    if (auto* p = _create<MrUILinkLimited<double>>(pSeqLim, d.tag, d.position).link()) installDoubleFamily(p);
  // These links are searched for, not created, so they appear just when they already exist, and
  // their set handlers stay in place.
  for (const char* tag : {"seq_wip8", "seq_wip9", "seq_wip10"})
    if (auto* p = _search<MrUILinkSelection<unsigned>>(pSeqLim, tag)) installSelFamily(p, false);
  for (const char* tag : {"seq_wip11", "seq_wip12"})
    if (auto* p = _search<MrUILinkLimited<long>>(pSeqLim, tag)) installLongFamily(p, false);
  if (m_bEnableKyKzImages) {
    if (auto* p = _create<MrUILinkSelection<bool>>(pSeqLim, "seq_wip13", 19).link()) installBoolFamily(p);
    if (auto* p = _create<MrUILinkLimited<long>>(pSeqLim, "seq_wip14", 9).link()) installLongFamily(p, true);
  }
  if (m_bEnableSparseMatrix)
    if (auto* p = _create<MrUILinkSelection<bool>>(pSeqLim, "seq_wip14", 22).link()) installBoolFamily(p);
  return NLSStatus(kCardOk);
}

// ---------------------------------------------------------------------------------------------
// Registry

bool myRegIntOperator(HKEY hRoot, const char* pszPath, const char* pszName, long lMode, int32_t* pValue,
                      int32_t lDefault) {
  static constexpr RegistryIntReport kReport{"myRegIntOperator", false, REG_OK};
  return fRegistryIntOperation(kReport, false, hRoot, pszPath, pszName, lMode, pValue, lDefault);
}

namespace advmra_ui {

// Splits a time into the numbers for a display text and returns which text to use. Below ten
// seconds the parts are whole seconds and tenths; above that they are seconds, minutes and hours.
// 3725 s gives 5, 2 and 1 with result 104, and 600 s gives 0, 10 and 0 with result 103.
unsigned formatDuration(double dTime_us, int aParts[3]) {
  const double s = dTime_us * 1e-6;
  // Written as a negated test so that a value that is not a number also ends here. aParts is left
  // unfilled on this path.
  if (!(s >= 0.0) || s > 2147483647.0) return 79;
  if (s > 0.0 && s < 10.0) {
    char acText[32] = {};
    // Rounding is done by printing and reading back, so the carry into the whole seconds is right:
    // 7.26 becomes 7 and 3, and 9.96 becomes 10 and 0. If the text has no point between the
    // digits, the tenths fall back to 0. aParts[2] is not written here.
    std::snprintf(acText, sizeof(acText), "%.1f", s);
    int iWhole = 0, iTenth = 0;
    if (std::sscanf(acText, "%d.%d", &iWhole, &iTenth) != 2) iTenth = 0;
    aParts[0] = iWhole;
    aParts[1] = iTenth;
    return 393;
  }
  const long lSec = std::lround(s);
  aParts[0] = static_cast<int>(lSec % 60);
  aParts[1] = static_cast<int>((lSec / 60) % 60);
  aParts[2] = static_cast<int>(lSec / 3600);
  if (lSec < 3600) return 103;
  if (lSec < 24L * 3600L) return 104;
  // From 24 hours on the result is 79 again, but here the parts have been filled.
  return 79;
}

// ---------------------------------------------------------------------------------------------
// Long parameters

unsigned longLabel(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long) {
  const MrProt& P = pLink->prot();
  switch (pLink->position()) {
  case 2: return text(pArgs, "Prep duration");
  case 4: return text(pArgs, "Temporal interp. factor");
  case 5: {
    const long s = wipLong(P, 15);
    return text(pArgs, s == 2 ? "Raw subtrahend" : (s == 3 ? "Offset to subtrahend" : "Undefined"));
  }
  case 6: return text(pArgs, "Exc. slab thickness");
  case 7: return text(pArgs, "Time-BW-Product");
  case 8: return text(pArgs, "RO Echo Asymmetry");
  case 9: return text(pArgs, "Max. KyKz Images");
  default: return text(pArgs, "Invalid");
  }
}

unsigned longUnit(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long) {
  switch (pLink->position()) {
  case 2: return text(pArgs, "ms");
  case 4: case 5: case 7: case 9: return text(pArgs, "");
  case 6: case 8: return text(pArgs, "%%");
  default: return text(pArgs, "?");
  }
}

// Parameters are shown by what they depend on: those about series need repetitions and scan mode
// 1, and those about the pulse need RF pulse mode 2 together with excitation 1. Positions not
// listed are shown.
bool longIsAvailable(MrUILinkLimited<long>* pLink, long) {
  const MrProt& P = pLink->prot();
  const long R = P.repetitions();
  const bool bExc1 = P.txSpec().excitation() == 1;
  switch (pLink->position()) {
  case 4: return R >= 1 && wipLong(P, 13) == 1;
  case 5: return wipLong(P, 15) == 3 && wipLong(P, 13) == 1 && R >= 1;
  case 6: return wipLong(P, 16) == 2 && bExc1;
  case 7: return wipLong(P, 17) == 3 && wipLong(P, 16) == 2 && bExc1;
  case 9: return wipLong(P, 19) == 1;
  default: return true;
  }
}

// Besides giving the range, this corrects the stored value where the range depends on other
// parameters. Asking for the limits of positions 2 and 5 can therefore change the protocol.
bool longGetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify, long) {
  MrProt& P = pLink->prot();
  rVerify = 1;
  const long R = P.repetitions();
  switch (pLink->position()) {
  case 2:
    rList.clear();
    // With triggering the prep duration is forced to 0 and 0 is the one value on offer, which
    // matches what sigMode1SetValue stores.
    if (firstMethod(P) != SEQ::METHOD_NONE) {
      setWipLong(P, 2, 0);
      return single(rList, 0L);
    }
    return run(rList, 0L, 3000L, 1L);
  case 4: rList.clear(); return run(rList, 1L, 10L, 1L);
  case 5: {
    const long s15 = wipLong(P, 15);
    const long s = wipLong(P, 5);
    if (s15 == 1 || s15 == 2) {
      // The highest subtrahend is the number of repetitions, at least 1. For type 1 with
      // interpolation switched on, the interpolated series count too: 4 repetitions give 4 + 4 =
      // 8. A stored index outside the new range goes back to 1.
      const long N = R < 1 ? 1 : R + (s15 == 1 && wipLong(P, 21) == 1 ? R : 0);
      if (s < 1 || s > N) setWipLong(P, 5, 1);
      rList.clear();
      return run(rList, 1L, N, 1L);
    }
    if (s15 == 3) {
      // Offsets reach back three measurements at most and never further than there are
      // repetitions: 5 repetitions allow -3 to -1, 2 allow -2 to -1, and none leaves -1 alone. A
      // stored value outside this, such as a positive index from another type, becomes -1.
      const long L = R < 1 ? -1 : std::max(-R, -3L);
      if (s < L || s >= 0) setWipLong(P, 5, -1);
      rList.clear();
      return run(rList, L, -1L, 1L);
    }
    return true; // the list as the framework delivered it
  }
  case 6: rList.clear(); return run(rList, 25L, 200L, 1L);
  case 7: rList.clear(); return run(rList, 8L, 20L, 2L);
  case 8: rList.clear(); return run(rList, 1L, 50L, 1L);
  case 9: rList.clear(); return run(rList, 100L, 20000L, 100L);
  default: rList.clear(); return single(rList, 0L);
  }
}

long longGetValue(MrUILinkLimited<long>* pLink, long) { return wipLong(pLink->prot(), pLink->position()); }

// The value is stored before the chained handler is called, so that handler already meets the new
// protocol. The result is read from the block afterwards and not taken from lValue; for a position
// outside the block it is 0.
long longSetValue(MrUILinkLimited<long>* pLink, long lValue, long lIndex) {
  setWipLong(pLink->prot(), pLink->position(), lValue);
  (void)mekano_ui::chainSetLong(pLink, lValue, lIndex);
  return wipLong(pLink->prot(), pLink->position());
}

unsigned longToolTip(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long) {
  const MrProt& P = pLink->prot();
  const long R = P.repetitions();
  TextBuffer& B = g_LongTip;
  B.clear();
  switch (pLink->position()) {
  case 2:
    B.add("The total duration of the preparing scans\n");
    B.add("that preceed the start of data acquisition.");
    break;
  case 4:
    B.add("The number of calculated series is increased by this factor using\n");
    B.add("a nearest-neighbor linear interpolation algorithm.\n");
    // Interpolation adds one series between each two measured ones: 4 repetitions give 5 measured
    // and 5 + 4 = 9 calculated series.
    B.add("There are %d measured series and a total of %d calculated series.", static_cast<int>(R + 1),
          static_cast<int>(R + 1 + (wipLong(P, 21) == 1 ? R : 0)));
    break;
  case 5: {
    const long s = wipLong(P, 5);
    if (wipLong(P, 15) == 2) {
      // The longer list is used when at least three measurements follow. With 5 measurements,
      // index 1 gives [2,3,...,5], while index 3 gives [4,...,5].
      if (s + 2 < R + 1)
        B.add("Raw data from measurement %d is subtracted from the succeeding measurements [%d,%d,...,%d]",
              static_cast<int>(s), static_cast<int>(s + 1), static_cast<int>(s + 2), static_cast<int>(R + 1));
      else
        B.add("Raw data from measurement %d is subtracted from the succeeding measurements [%d,...,%d]",
              static_cast<int>(s), static_cast<int>(s + 1), static_cast<int>(R + 1));
    } else if (wipLong(P, 15) == 3) {
      B.add("Raw data from a previous measurement is used as the subtraction mask.\n");
      B.add("This mask lags behind the current measurement by a fixed offset equal\n");
      // The offset is stored as a negative number, hence the minus signs. An offset of -2 with a
      // temporal resolution of 3.5 s reads as 2 measurements and 7.00 sec.
      B.add("to the duration of %d measurement(s), which is %4.2f sec.", static_cast<int>(-s),
            -static_cast<double>(s) * wipDouble(P, 6));
    }
    break;
  }
  case 6:
    B.add("Thickness of the excited slab, given as percentage of the  \n");
    B.add("default slab thickness.\n");
    break;
  case 8: B.add("Readout echo asymmetry (pre-echo), with 50(max) = full echo. "); break;
  case 9: B.add("Maximum number of KyKz images delivered to the first study"); break;
  // Positions without a text, such as 7, return 0 and leave pArgs untouched.
  default: return 0;
  }
  return tip(pArgs, B);
}

// ---------------------------------------------------------------------------------------------
// Double parameters

unsigned doubleLabel(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long) {
  switch (pLink->position()) {
  case 2: return text(pArgs, "Central region A");
  case 3: return text(pArgs, "Sampling density B");
  case 4: return text(pArgs, "Desired meas. time");
  case 5: return text(pArgs, "Speed-up factor");
  // The star appears unless interpolation is stored as off (2). doubleToolTip explains it when the
  // switch is 1.
  case 6: return text(pArgs, wipLong(pLink->prot(), 21) == 2 ? "Temporal resolution" : "Temporal resolution*");
  case 7: return text(pArgs, "Image scaling factor");
  case 8: return text(pArgs, "Reorder Weight R");
  case 9: return text(pArgs, "Reorder Weight Phi");
  case 10: return text(pArgs, "Reorder Weight Ring");
  case 11: return text(pArgs, "Reorder Ring Width");
  default: return text(pArgs, "Invalid");
  }
}

unsigned doubleUnit(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long) {
  switch (pLink->position()) {
  case 2: case 3: return text(pArgs, "%%");
  case 4: case 6: return text(pArgs, "sec");
  case 5: case 7: case 8: case 9: case 10: case 11: return text(pArgs, "");
  default: return text(pArgs, "?");
  }
}

bool doubleIsAvailable(MrUILinkLimited<double>* pLink, long) {
  const MrProt& P = pLink->prot();
  switch (pLink->position()) {
  case 2: return wipLong(P, 13) == 1;
  // From 99 percent on, region A takes practically all of kSpace, so a density for the outer
  // region B has nothing left to act on.
  case 3: return wipLong(P, 13) == 1 && wipDouble(P, 2) < 99.0;
  case 5: case 6: return P.repetitions() > 0 && wipLong(P, 13) == 1;
  default: return true;
  }
}

bool doubleGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify,
                     long) {
  const MrProt& P = pLink->prot();
  rVerify = 1;
  rList.clear();
  switch (pLink->position()) {
  // Two rows make one list: 4 to 60 in steps of 1, then 70, 80, 90 and 100.
  case 2: return run(rList, 4.0, 60.0, 1.0) && run(rList, 70.0, 100.0, 10.0);
  case 3:
    // Without triggering the density can be 0, 10 or any whole number from 20 to 50. With
    // triggering four fixed values remain, and sigMode1SetValue moves a stored density onto this
    // grid.
    if (firstMethod(P) == SEQ::METHOD_NONE) return single(rList, 0.0) && single(rList, 10.0) && run(rList, 20.0, 50.0, 1.0);
    return single(rList, 0.0) && single(rList, 25.0) && single(rList, 33.0) && single(rList, 50.0);
  case 4: return run(rList, 0.0, 3600.0, 1.0);
  case 5: return run(rList, 1.0, 1000.0, 0.1);
  case 6: return run(rList, 0.0, 1000.0, 0.01);
  case 7: return run(rList, 1.0, 10.0, 0.1);
  case 8: case 9: case 10: return run(rList, -11.0, 10.0, 0.1);
  case 11: return run(rList, 0.0, 100.0, 0.1);
  default: return single(rList, 0.0);
  }
}

double doubleGetValue(MrUILinkLimited<double>* pLink, long) {
  const long n = pLink->position();
  // Speed-up and temporal resolution are results rather than inputs, so the sequence is prepared
  // for the current protocol before they are read from the block.
  if (n == 5 || n == 6) prepareForScanTime(pLink);
  const MrProt& P = pLink->prot();
  const double d = wipDouble(P, n);
  // The block holds the measured resolution. With interpolation on, a series lies between each two
  // measured ones, so a stored 4.0 s is shown as 2.0 s.
  return n == 6 && wipLong(P, 21) == 1 ? d / 2.0 : d;
}

double doubleSetValue(MrUILinkLimited<double>* pLink, double dValue, long) {
  MrProt& P = pLink->prot();
  const long n = pLink->position();
  // Going from a positive density to 0 puts copy direction and image calculation mode back to
  // their first option, the one selGetOptions still offers for a density below 0.1. The test needs
  // the old density, so it must stand before the store below.
  if (n == 3 && dValue == 0.0 && wipDouble(P, 3) > 0.0) {
    setWipLong(P, 14, 1);
    setWipLong(P, 12, 1);
  }
  setWipDouble(P, n, dValue);
  return dValue;
}

// Gives the number of decimals; positions 5 and 8 to 11 with a step of 0.1 get one, position 6
// with its step of 0.01 gets two.
unsigned doublePrecision(MrUILinkLimited<double>* pLink, long) {
  switch (pLink->position()) {
  case 5: case 8: case 9: case 10: case 11: return 1;
  case 6: return 2;
  default: return 3;
  }
}

unsigned doubleToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long) {
  const MrProt& P = pLink->prot();
  cMekano* pSeq = mekanoOf(pLink);
  TextBuffer& B = g_DoubleTip;
  B.clear();
  switch (pLink->position()) {
  case 2: {
    const double A = std::round(wipDouble(P, 2));
    // The conversion belongs to the reordering; without a sequence the tip shows 0.0.
    const double dRes = pSeq != nullptr ? pSeq->getpReorder()->centralRegionToResolutionPercent(A) : 0.0;
    B.add("The desired size of the central portion of kSpace that is acquired\n");
    // Formatting halves the four percent signs, so two reach the buffer, the same doubled form
    // that the unit texts use.
    B.add("with the 100%%%% sampling density.  This value is represented as a\n");
    B.add("fraction of the total number of kSpace points sampled.  The current\n");
    B.add("value of %1d%%%% corresponds to %5.1f%%%% of the image resolution.", static_cast<int>(A), dRes);
    break;
  }
  case 3: {
    // Two passes count as one step, and an odd number is rounded down: 7 passes give 3. With
    // triggering the same number is named for the start and the end of the scan.
    const int k = pSeq != nullptr ? static_cast<int>(pSeq->getpReorder()->getNPassesForBMiddle() / 2) : 0;
    B.add("The desired sampling density for the extremity of kSpace (B) that is\n");
    B.add("peripheral to the central region (A).\n");
    B.add("A series of %1d partially-sampled measurements are needed to fill the\n", k);
    if (firstMethod(P) == SEQ::METHOD_NONE) {
      B.add("peripheral region of kSpace.");
    } else {
      B.add("peripheral region of kSpace.  The scan begins with %1d partially-\n", k);
      B.add("sampled measurements, and ends with another %1d partially-sampled\n", k);
      B.add("measurements.");
    }
    break;
  }
  case 4:
    B.add("Total desired measurement time, including preparing scans.\n");
    B.add("(NOT YET IMPLIMENTED)\n");
    break;
  case 5:
    if (wipLong(P, 13) == 1) {
      B.add("The time-savings determined by the selected Central region A\n");
      B.add("and Sampling density B, above.  This value reflects the effective\n");
      B.add("temporal resolution, relative to the standard full-kSpace acquisition\n");
      B.add("that would be played out if Central region A was set to 100%%.");
    } else {
      B.add("No additional speed-up without Mekano reordering.\n");
    }
    break;
  case 6:
    B.add("The time interval between successive series of the reconstructed images.");
    if (wipLong(P, 21) == 1) {
      B.add("\n* This value reflects the \"virtual\" temporal resolution, resulting from the\n");
      B.add("   Temporal interp. factor = %d that is specified.", 2);
    }
    break;
  case 7:
    B.add("Scale factor used to adjust the image intensity.\n");
    B.add("The usual value is multiplied by this factor.");
    break;
  default: return 0;
  }
  return tip(pArgs, B);
}

// ---------------------------------------------------------------------------------------------
// Bool parameters

unsigned boolLabel(MrUILinkSelection<bool>* pLink, intptr_t* pArgs, long) {
  switch (pLink->position()) {
  case 19: return text(pArgs, "KyKz Images");
  case 20: return text(pArgs, "Burn Time-to-center");
  case 21: return text(pArgs, "Temporal interpolation");
  case 22: return text(pArgs, "Compare sparse matrix");
  case 23: return text(pArgs, "PE&SS Grad.Rewinders");
  default: return text(pArgs, "Invalid");
  }
}

bool boolIsAvailable(MrUILinkSelection<bool>* pLink, long) {
  const MrProt& P = pLink->prot();
  return pLink->position() != 21 || (P.repetitions() > 0 && wipLong(P, 13) == 1);
}

bool boolGetOptions(MrUILinkSelection<bool>*, std::vector<unsigned>& rOptions, unsigned long& rVerify, long) {
  rVerify = 1;
  rOptions = {0u, 1u};
  return true;
}

// A switch is stored as 1 for on and 2 for off. Any other content is rewritten to 2 on the first
// read, so reading can change the protocol, and an unset switch comes out as off.
bool boolGetValue(MrUILinkSelection<bool>* pLink, long) {
  MrProt& P = pLink->prot();
  const long n = pLink->position();
  const long v = wipLong(P, n);
  if (v != 1 && v != 2) setWipLong(P, n, 2);
  return wipLong(P, n) == 1;
}

// Stores first and calls the chained handler next, then reads the switch back from the block, in
// the same order as longSetValue.
bool boolSetValue(MrUILinkSelection<bool>* pLink, bool bValue, long lIndex) {
  setWipLong(pLink->prot(), pLink->position(), bValue ? 1 : 2);
  (void)mekano_ui::chainSetBool(pLink, bValue, lIndex);
  return wipLong(pLink->prot(), pLink->position()) == 1;
}

unsigned boolToolTip(MrUILinkSelection<bool>* pLink, intptr_t* pArgs, long) {
  TextBuffer& B = g_BoolTip;
  B.clear();
  switch (pLink->position()) {
  case 19: {
    B.add("Images depicting the chronologic filling of kSpace are created\n");
    B.add("in separate series that preceed the anatomic images.");
    cMekano* pSeq = mekanoOf(pLink);
    if (pSeq != nullptr && pSeq->getpRunLoop()->isMekanoActive()) {
      Sequence* pS = pLink->sequence();
      // The trajectory belongs to the last prepared protocol, so a preparation is run before the
      // reordering is asked for its figures. Its result is not looked at.
      if (pS != nullptr) (void)pS->prepareForBinarySearch(&pLink->prot());
      const ReorderInfoAdvMRA* pRI = pSeq->getpReorder();
      B.add("\nNumber of points in trajectory: %ld", pRI->getNKyKzSamples());
      double T = 0.0, m = 0.0, M = 0.0, r = 0.0;
      pRI->getTrajectoryStatistics(T, m, M, r);
      // The resolution r is a divisor, so the percentages are left out when it is 0. A jump of 2
      // at a resolution of 200 reads as 1.0 percent.
      if (r > 0.0) {
        B.add("\nTotal trajectory length \t%f", T);
        B.add("\nMinimum jump length \t%f (%3.1f%%%% of resolution)", m, m / r * 100.0);
        B.add("\nMaximum jump length \t%f (%3.1f%%%% of resolution)", M, M / r * 100.0);
      } else {
        B.add("\nTotal trajectory length \t%f", T);
        B.add("\nMinimum jump length \t%f", m);
        B.add("\nMaximum jump length \t%f", M);
      }
    }
    break;
  }
  case 20: B.add("The time-to-center values are burned into the images with pixel text"); break;
  // This leaves an empty text but still returns 2 through tip, unlike an unknown position, which
  // returns 0.
  case 21: break;
  case 22:
    B.add("Two sets of images are reconstructed: The first set is the standard\n");
    B.add("mekano reconstruction.  The second set uses regions A and only the first\n");
    B.add("pass of region B - the rest of the incomplete matrix is zero-filled.\n");
    break;
  case 23: B.add("Toggles PE and SS Gradient Rewinders."); break;
  default: return 0;
  }
  return tip(pArgs, B);
}

// ---------------------------------------------------------------------------------------------
// Selection parameters

unsigned selLabel(MrUILinkSelection<unsigned>* pLink, intptr_t* pArgs, long) {
  switch (pLink->position()) {
  case 10: return text(pArgs, "SEQ test function");
  case 11: return text(pArgs, "VEXA test function");
  case 12: return text(pArgs, "Image calc. mode");
  case 13: return text(pArgs, "Scan Mode");
  case 14: return text(pArgs, "Copy Direction");
  case 15: return text(pArgs, "Subtraction type");
  case 16: return text(pArgs, "RF pulse mode");
  case 17: return text(pArgs, "RF pulse shape");
  case 18: return text(pArgs, "RF pulse length");
  case 24: return text(pArgs, "POCS Reconstruction");
  default: return text(pArgs, "Invalid");
  }
}

// The copy direction depends on two other selections: it needs the dynamic mode at 13 and
// calculation mode 1, sharing, at 12. Length and shape of the pulse need the selectable RF pulse
// mode.
bool selIsAvailable(MrUILinkSelection<unsigned>* pLink, long) {
  const MrProt& P = pLink->prot();
  const bool bDyn = P.repetitions() > 0 && wipLong(P, 13) == 1;
  const bool bExc1 = P.txSpec().excitation() == 1;
  switch (pLink->position()) {
  case 12: case 15: return bDyn;
  case 14: return bDyn && wipLong(P, 12) == 1;
  case 16: return bExc1;
  case 17: case 18: return wipLong(P, 16) == 2 && bExc1;
  default: return true;
  }
}

bool selGetOptions(MrUILinkSelection<unsigned>* pLink, std::vector<unsigned>& rOptions, unsigned long& rVerify,
                   long) {
  const MrProt& P = pLink->prot();
  const AdvMRAUI* pCard = cardOf(pLink);
  const bool bFull = pCard != nullptr && pCard->getEnableFullUI();
  // The density is compared with 0.1 rather than 0, which tells the smallest offered density, 10,
  // from none without an exact floating-point test.
  const bool bB = wipDouble(P, 3) >= 0.1;
  rVerify = 1;
  const auto values = [&](unsigned uFirst, unsigned uLast) {
    rOptions.clear();
    for (unsigned v = uFirst; v <= uLast; ++v) rOptions.push_back(code(v));
    return true;
  };
  switch (pLink->position()) {
  case 10: case 11: return values(1, 1);
  // Linear interpolation needs a sampled region B and the full card; without both, sharing is the
  // single option.
  case 12: return values(1, bB && bFull ? 2 : 1);
  case 13: return values(1, bFull ? 2 : 1);
  case 14: return values(1, bB ? 2 : 1);
  case 15: case 17: return values(1, 3);
  case 16: return values(1, 2);
  // The numbers index the table of lengths in selOptionName. Shape 1 gets the second half, 300 us
  // to 2100 us, and the other shapes the first half, 256 us to 2048 us.
  case 18: return wipLong(P, 17) == 1 ? values(8, 14) : values(1, 7);
  case 24: return values(1, 7);
  // The option list is not cleared on this path.
  default: return false;
  }
}

// The mask keeps the stored number within one byte, so a negative value cannot spill into the rest
// of the code: a stored -1 gives option 255.
unsigned selGetValue(MrUILinkSelection<unsigned>* pLink, long) {
  return code(static_cast<unsigned>(wipLong(pLink->prot(), pLink->position())) & 0xFFu);
}

// Takes the small number out of the option code, adjusts parameters that depend on it, stores it
// and then calls the chained handler. The result is coded again from what the block holds at the
// end.
unsigned selSetValue(MrUILinkSelection<unsigned>* pLink, unsigned uValue, long lIndex) {
  MrProt& P = pLink->prot();
  const long n = pLink->position();
  const long v = static_cast<long>((uValue >> 16) & 0xFFu);
  const long lStored = wipLong(P, n);
  // Type 3 counts offsets from -1 downwards, the others measurements from 1 upwards, so a change
  // of type also resets position 5 to a start value that longGetLimits accepts. Choosing the same
  // type again keeps the user's number, which is why the old value is read before the store.
  if (n == 15 && v != lStored && v >= 1 && v <= 3) setWipLong(P, 5, v == 3 ? -1 : 1);
  // With the product pulse the slab thickness is no longer shown, so it is put back to 100 percent
  // instead of acting on unseen.
  if (n == 16 && v != lStored && v == 1) setWipLong(P, 6, 100);
  setWipLong(P, n, v);
  (void)mekano_ui::chainSetUnsigned(pLink, uValue, lIndex);
  return code(static_cast<unsigned>(wipLong(P, n)) & 0xFFu);
}

unsigned selFormat(MrUILinkSelection<unsigned>*, long) { return 1; }

// Names an option from its code: code(9) at position 18 gives entry 8 of the lengths, 450 us. The
// tables name some values that selGetOptions does not offer, and each index is tested before a
// table is read.
const char* selOptionName(long lPosition, unsigned uCode) {
  const unsigned v = (uCode >> 16) & 0xFFu;
  static const char* const kLengths[] = {"256 us", "384 us", "512 us",  "768 us",  "1024 us", "1536 us", "2048 us",
                                         "300 us", "450 us", "600 us", "900 us", "1200 us", "1650 us", "2100 us"};
  static const char* const kPocs[] = {"OFF", "RO", "PE", "3D", "RO+PE", "RO+3D", "PE+3D"};
  static const char* const kShapes[] = {"Prod fast", "Prod normal", "Exci 40deg", "Exci 20deg", "Small Flip"};
  switch (lPosition) {
  case 10: return v == 1 ? "OFF" : (v == 2 ? "Plot trajectory" : (v == 3 ? "Dump interleave" : "Invalid"));
  case 11: return v == 1 ? "OFF" : "Invalid";
  case 12: return v == 1 ? "Share" : (v == 2 ? "Linear interpolation" : (v == 3 ? "Cubic spline interp." : ""));
  case 13: return v == 1 ? "Dynamic" : (v == 2 ? "High-res" : "");
  case 14: return v == 1 ? "Backward" : (v == 2 ? "Forward" : "");
  case 15: return v == 1 ? "Angio-Inline" : (v == 2 ? "Raw" : (v == 3 ? "Raw delta" : ""));
  case 16: return v == 1 ? "Product" : (v == 2 ? "Selectable" : "Invalid");
  case 17: return v >= 1 && v <= 5 ? kShapes[v - 1] : "Invalid";
  case 18: return v >= 1 && v <= 14 ? kLengths[v - 1] : "Invalid";
  case 24: return v >= 1 && v <= 7 ? kPocs[v - 1] : "Invalid";
  default: return "";
  }
}

unsigned selToolTip(MrUILinkSelection<unsigned>* pLink, intptr_t* pArgs, long) {
  const long s = wipLong(pLink->prot(), pLink->position());
  TextBuffer& B = g_SelTip;
  B.clear();
  const char* const kNoHint = "No hint available yet";
  switch (pLink->position()) {
  case 10: case 11: B.add("%s", kNoHint); break;
  case 12:
    B.add("%s", s == 1   ? "Missing data is filled by echo-sharing (raw data is copied)"
                : s == 2 ? "Missing data is filled by linear interpolation between nearest-neighbors"
                : s == 3 ? "Missing data is filled by cubic-spline interpolation"
                         : kNoHint);
    break;
  case 13:
    B.add("%s", s == 1   ? "Patented dynamic mekano spiral reordering"
                : s == 2 ? "Mekano spiral and time-to-center control for high-resolution imaging"
                         : kNoHint);
    break;
  case 14:
    B.add("%s", s == 1   ? "Raw data is copied from later measurements to earlier ones"
                : s == 2 ? "Raw data is copied from earlier measurements to later ones"
                         : kNoHint);
    break;
  case 15:
    if (s == 1) {
      B.add("Subtraction is performed as specified on the Angio-Inline card");
    } else if (s == 2) {
      B.add("Subtraction is performed with two different algorithms:\n");
      B.add("M: Standard magnitude-image subtraction, as specified on\n");
      B.add("     the Angio-Inline card.\n");
      B.add("R: Raw-image subtraction.  The subtrahend value is the\n");
      B.add("     same as for the magnitude-image subtraction.\n");
      B.add("Each measurement gives two series of images, the M series and the R series.\n");
      B.add("The two series are calculated independently from each other, but both use the\n");
      B.add("same measured data.  If MIPs are also selected, both M and R images can be\n");
      B.add("found in the same MIP series.");
    } else if (s == 3) {
      B.add("Raw data having a fixed temporal offset is subtracted from each measurement.\n");
      B.add("The offset is selected below, with 'Offset to subtrahend'.  For example,\n");
      B.add("given the measured series [A,B,C,D,...], the subtracted series with offest -1\n");
      B.add("will be [B-A,C-B,D-C,...].");
    } else {
      B.add("%s", kNoHint);
    }
    break;
  case 24:
    B.add("Partial Fourier reconstruction based on the iterative POCS method, up to 2 dir. simultaneously,  \n");
    B.add("can be applied to any combination of 3 logical directions (RO(readout), PE(phase encoding), and 3D(slice) ).");
    break;
  default: return 0;
  }
  return tip(pArgs, B);
}

// ---------------------------------------------------------------------------------------------
// Existing links

unsigned sigMode1SetValue(MrUILinkSelection<unsigned>* pLink, unsigned uValue, long lIndex) {
  const AdvMRAUI* pCard = cardOf(pLink);
  unsigned uResult = 236;
  if (pCard != nullptr && pCard->m_pSigMode1Set != nullptr) uResult = pCard->m_pSigMode1Set(pLink, uValue, lIndex);
  MrProt& P = pLink->prot();
  if (firstMethod(P) == SEQ::METHOD_NONE) {
    // Leaving triggering restores the default prep duration of 2000 ms, the value defaultLong
    // gives, since a triggered protocol holds 0.
    setWipLong(P, 2, 2000);
    return uResult;
  }
  // With triggering the density can no longer be chosen freely, so a value from the fine grid is
  // moved to one on offer: 20 becomes 25, 30 becomes 33 and 45 becomes 50.
  const double B = wipDouble(P, 3);
  double dSnapped = B;
  if (B > 0.0 && B <= 26.0) dSnapped = 25.0;
  else if (B <= 34.0) dSnapped = 33.0;
  else if (B <= 51.0) dSnapped = 50.0;
  setWipDouble(P, 3, dSnapped);
  setWipLong(P, 2, 0);
  cMekano* pSeq = mekanoOf(pLink);
  if (pSeq != nullptr) {
    // The passes are rounded down to an even number, because half of them are played at the start
    // and half at the end. With 5 passes 4 are needed, so a protocol with 2 measurements is given
    // 3 repetitions; one with enough measurements is left alone.
    const long lPasses = pSeq->getpReorder()->getNPassesForBProEpi() / 2 * 2;
    if (P.measurements() < lPasses) P.repetitions(lPasses - 1);
  }
  return uResult;
}

// Passes the question on to the displaced handler; with no card or no such handler the list stays
// as it came and counts as valid.
bool acqWin1GetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify,
                      long lIndex) {
  const AdvMRAUI* pCard = cardOf(pLink);
  return pCard == nullptr || pCard->m_pAcqWin1Limits == nullptr || pCard->m_pAcqWin1Limits(pLink, rList, rVerify, lIndex);
}

// Lets the displaced handler fill the list and then, for keyhole imaging with all measurements
// partial, cuts off delays too short for the outer region's samples. In that case the stored delay
// is raised as well, so asking for the limits can change the protocol.
bool trigDelay1GetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify,
                         long lIndex) {
  const AdvMRAUI* pCard = cardOf(pLink);
  const bool bResult = pCard == nullptr || pCard->m_pTrigDelay1Limits == nullptr ||
                       pCard->m_pTrigDelay1Limits(pLink, rList, rVerify, lIndex);
  cMekano* pSeq = mekanoOf(pLink);
  if (pSeq == nullptr || !pSeq->getpRunLoop()->getAllMeasurementsPartial() || !pSeq->getpReorder()->isKeyholeImaging())
    return bResult;
  MrProt& P = pLink->prot();
  // The time for two passes over region B: 50 samples per pass at a TR of 4000 us ask for a delay
  // of at least 400000 us.
  const long lMinimum = 2 * pSeq->getpReorder()->getNKyKzSamplesBPerPassProEpi() * P.tr()[0];
  rVerify = 1;
  // An empty list stays empty: there is no entry to start at the minimum.
  if (!rList.empty()) {
    // A copy is taken because rList[0] is overwritten below. The upper end comes from the row
    // itself: start 0, step 1000 and 1001 values reach 1000000, while a single value is its own
    // upper end.
    const MrLimit<long> first = rList.front();
    long lHighest = first.first;
    if (first.flags & MrLimit<long>::EQUIDISTANT) lHighest = first.first + (first.count - 1) * first.inc;
    else if (!(first.flags & MrLimit<long>::SINGLE)) lHighest = static_cast<long>(first.last());
    const long lStep = first.inc;
    // Just the first entry is carried on. When even its highest value lies under the minimum, that
    // entry stays unchanged.
    rList.resize(1);
    if (lHighest >= lMinimum && lStep > 0) {
      // The row now starts at the minimum and keeps its step: 400000 to 1000000 in steps of 1000
      // gives 601 values. Less than one step of room leaves the minimum alone.
      if (lHighest - lMinimum < lStep) rList[0] = MrLimit<long>(lMinimum, lStep, 1, 0x11);
      else rList[0] = MrLimit<long>(lMinimum, lStep, static_cast<int32_t>((lHighest - lMinimum) / lStep + 1), 0x21);
    }
  }
  const long lSignal = firstSignal(P);
  if (P.physiology().triggerDelay(lSignal) < lMinimum) P.physiology().triggerDelay(lSignal, lMinimum);
  return bResult;
}

unsigned timeToCenterPrecision(MrUILinkLimited<double>*, long) { return 1; }

bool esSetValue(MrUILinkSelection<bool>* pLink, bool bValue, long lIndex) {
  pLink->prot().kSpace().ellipticalScanning(bValue);
  return pLink->value(lIndex);
}

// Builds the timing table: a head with cycle, resolution and whole-matrix time, then one row per
// measurement. lStart carries the running time in us from row to row, so measurements whose rows
// are left out must still pass through the loop. The result points into g_Timing and is empty
// without a sequence or its export data.
const char* timingText(MrUILinkBase* pLink) {
  TextBuffer& B = g_Timing;
  B.clear();
  cMekano* pSeq = mekanoOf(pLink);
  SeqExpo* pExpo = expoOf(pLink);
  if (pSeq == nullptr || pExpo == nullptr) return B.text;
  MrProt& P = pLink->prot();
  const long lSignal = firstSignal(P);
  const long lMethod = firstMethod(P);
  const long n = P.measurements();
  // Has to come before the scans, samples and temporal resolution are read below, since these are
  // results of the preparation.
  prepareForScanTime(pLink);
  const ReorderInfoAdvMRA* pRI = pSeq->getpReorder();
  const SeqLoopAdvMRA* pLoop = pSeq->getpRunLoop();
  const bool bKeyhole = pRI->isKeyholeImaging();
  const long TR = P.tr()[0];
  const long lLead = pExpo->getPreScans() * TR;
  const long lLines = pRI->getRawLinesToKSpaceCenter();
  const long lWhole = pRI->getNKyKzSamples() * TR;

  // A cycle of -1 stands for no triggering and switches off the rounding to whole heartbeats
  // further down.
  long lCycle = -1;
  if (lMethod != SEQ::METHOD_NONE) {
    double dAvg = 0.0, dDev = 0.0;
    if (fSUGetAvgCycleAndStdDev(pExpo, dAvg, dDev, lSignal)) {
      // The average comes in ms and is kept in us. If no average can be had, a cycle of one second
      // is assumed so that the table can still be built.
      lCycle = std::lround(dAvg * 1000.0);
      if (lCycle > 0) B.add("Est. RR time:\t%5.2f sec\n", lCycle * 1e-6);
    } else {
      lCycle = 1000000;
      B.add("Est. RR time:\t%5.2f sec\n", 1.0);
    }
  }
  B.add("Temporal resolution:\t%5.2f sec.\nWhole matrix:\t%5.2f sec.\n\n", wipDouble(P, 6), lWhole * 1e-6);
  B.add("\t  Start\t:  End\tTime-to-center\n");
  long lStart = 0;
  for (long i = 0; i < n; ++i) {
    if (i == 0 && lLead > 0) {
      B.add("Prepare\t[%6.1f\t: %6.1f ] sec.\n", lStart * 1e-6, lLead * 1e-6);
      // The preparing scans shift the start of the first measurement and, through lStart, every
      // later row.
      lStart += lLead;
    }
    long lKernel = 0;
    if (pLoop->isPrologue(&P, nullptr, i)) lKernel = TR * pLoop->getn3dEPrologue();
    else if (pLoop->isMiddle(&P, nullptr, i)) lKernel = TR * pLoop->getn3dEMiddle();
    else if (pLoop->isEpilogue(&P, nullptr, i)) lKernel = TR * pLoop->getn3dEEpilogue();
    if (lCycle > 0) {
      long lDelay = P.physiology().triggerDelay(lSignal);
      // For keyhole imaging the delay already includes the time in which the region B samples are
      // played, so that share is taken out before the kernel time is added.
      if (bKeyhole) lDelay -= 2 * pRI->getNKyKzSamplesBPerPassProEpi() * TR;
      // A triggered measurement lasts a whole number of cycles, rounded up. With a cycle of
      // 1000000 us, a delay of 200000 and a kernel of 1300000, the sum of 1500000 takes 2 cycles,
      // so 2000000 us.
      lKernel = lCycle * ((lDelay + lKernel + lCycle - 1) / lCycle);
    }
    const long lEnd = lStart + lKernel;
    // The loop gives the time to the centre from the start of the measurement; adding lStart puts
    // it on the scale of the whole scan.
    const double dCentre = pLoop->getActualTimeToCenter_us(&P, nullptr, i, lLines) + static_cast<double>(lStart);
    // Prints the first ten and the last two rows: of 20 measurements these are 1 to 10, 19 and 20,
    // with the ellipsis before 19.
    if (i < 10 || i >= n - 2) {
      // Rows are left out only above 12 measurements: only then does the ellipsis stand for any.
      if (n > 12 && i == n - 2) B.add("...\t...\t\t ...\n");
      if (i == 0 && lLead > 0)
        B.add("Meas %3d\t[%6.1f\t: %6.1f ]\t%6.1f sec.\n", 1, lStart * 1e-6, lEnd * 1e-6, dCentre * 1e-6);
      else if (i == 0)
        B.add("Meas %3d\t[%6.1f\t: %6.1f ] sec.\t%6.1f sec.\n", 1, lStart * 1e-6, lEnd * 1e-6, dCentre * 1e-6);
      else
        B.add("Meas %3d\t[%6.1f\t: %6.1f ]\t%6.1f\n", static_cast<int>(i + 1), lStart * 1e-6, lEnd * 1e-6,
              dCentre * 1e-6);
    }
    long lPause = 0;
    // With 64 or more repetitions the first delay stands for all of them; below that each
    // measurement has its own, and the index is kept under 64. The delays are in ms and become us
    // here.
    if (P.repetitions() >= 64) lPause = P.repetitionDelayTime()[0] * 1000L;
    else if (i < 64) lPause = P.repetitionDelayTime()[i] * 1000L;
    if (lPause > 0) {
      const long Q = TR * pLoop->getlPreparingScans();
      // The pause is at least as long as the preparing scans, and what goes beyond them is cut to
      // whole ms. With Q = 20500, a pause of 50000 us becomes 20500 + 29000 = 49500, and one of
      // 10000 becomes 20500.
      lPause = Q + 1000L * std::max(0L, (lPause - Q) / 1000L);
    }
    lStart = lEnd + lPause;
  }
  return B.text;
}

// Shows the timing table once a positive temporal resolution is stored; until then the displaced
// tool tip answers, or 0 if there is none. An exception while the table is built is reported on
// the error stream and ends as 0, so it does not travel on into the caller.
unsigned timeToolTip(MrUILinkString* pLink, intptr_t* pArgs, long lIndex) {
  if (wipDouble(pLink->prot(), 6) > 0.0) {
    try {
      return text(pArgs, timingText(pLink));
    } catch (...) {
      std::cerr << "//////////////////////////////////////\nERROR: File '"
                << "RuDaviduz\\MrImaging\\seq\\a_quendo/AdvMRAUI" << "', line <" << 2101 << ">\n"
                << "unknown exception" << "\n//////////////////////////////////////\n";
      std::cerr.flush();
      return 0;
    }
  }
  const AdvMRAUI* pCard = cardOf(pLink);
  return pCard != nullptr && pCard->m_pTimeToolTip != nullptr ? pCard->m_pTimeToolTip(pLink, pArgs, lIndex) : 0;
}

} // namespace advmra_ui
#endif
