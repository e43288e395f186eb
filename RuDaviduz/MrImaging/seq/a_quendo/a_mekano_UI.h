#pragma once
// The angiography sequence's protocol-card handlers (host build only), registered by
// UIContainer::registerUI. Nearly every set-value handler runs one chain: the kept predecessor sets
// the value, then the sequence is prepared for the changed protocol and TE, TI, TR and the
// physiological scan window are re-balanced (TE by the TE/TR optimisation mode, TR to the loop's
// minimum plus the TI surplus), so that any card change leaves a protocol the sequence can play.
// Units on the cards: TE, TR, TI in ms, time to centre in s, regions in percent.
#ifndef SEQ_REALTIME
#include "uilink/MrLimit.h"
#include "uilink/MrUILink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MrProt;
class SeqLim;

namespace mekano_ui {

// The set-value chain, one member per link type.
bool chainSetBool(MrUILinkSelection<bool>* pLink, bool value, long lIndex);
long chainSetLong(MrUILinkLimited<long>* pLink, long value, long lIndex);
double chainSetDouble(MrUILinkLimited<double>* pLink, double value, long lIndex);
unsigned chainSetUnsigned(MrUILinkSelection<unsigned>* pLink, unsigned value, long lIndex);
// The chain followed by the Hesk-Bolus, reconstruction-mode and physiology steps.
bool heskBolusSetValue(MrUILinkSelection<bool>* pLink, bool value, long lIndex);
double samplingDensityBSetValue(MrUILinkLimited<double>* pLink, double value, long lIndex);
unsigned sigMode1SetValue(MrUILinkSelection<unsigned>* pLink, unsigned value, long lIndex);

// Sets TE of the first contrast to the smallest point of the TE limit grid (running down from the
// maximum) at or above dTE_ms and the minimum; the maximum when the range is below one increment
// or dTE_ms above it. Returns the TE set, in ms.
double adjustTE(MrProt& rProt, SeqLim& rSeqLim, double dTE_ms);

// Limit grids of TE and TR (mode word 1) from the declared limit element (element 0 when the
// index fails its check); false when the upper bound lies below the minimum or the increment is not
// positive.
bool teGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                 long lIndex);
bool trGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                 long lIndex);
// The kept predecessor's limits with mode word 2 ("matrix", "segments", "ips").
bool chainedGetLimitsLong(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rMode,
                          long lIndex);
bool reconModeGetOptions(MrUILinkSelection<unsigned>* pLink, std::vector<unsigned>& rOptions, unsigned long& rMode,
                         long lIndex);
bool reorderIsAvailable(MrUILinkSelection<unsigned>* pLink, long lIndex);
unsigned temporalResolutionPrecision(MrUILinkLimited<double>* pLink, long lIndex);
// Per-measurement timing table of time-resolved measurements ("meas", "time"): text id 6077 with
// its argument words (pArgs needs kTimingTableWords words), the texts in one module buffer of 2048
// characters overwritten by the next call; without the dynamic mode 8 or a temporal resolution an
// empty text and 2; an exception gives 0.
constexpr std::size_t kTimingTableWords = 48;
unsigned measurementTimingToolTip(MrUILinkBase* pLink, intptr_t* pArgs);
unsigned measToolTip(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long lIndex);
unsigned timeToolTip(MrUILinkString* pLink, intptr_t* pArgs, long lIndex);
unsigned measDtToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex);

// Time to centre and the view-sharing regions.
double timeToCenterGetValue(MrUILinkLimited<double>* pLink, long lIndex);
double timeToCenterSetValue(MrUILinkLimited<double>* pLink, double value, long lIndex);
bool timeToCenterGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                           unsigned long& rMode, long lIndex);
bool timeToCenterIsAvailable(MrUILinkLimited<double>* pLink, long lIndex);
unsigned timeToCenterToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex);
bool centralRegionAGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                             unsigned long& rMode, long lIndex);
unsigned centralRegionAToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex);
bool samplingDensityBGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                               unsigned long& rMode, long lIndex);

// A decimal number as the five tool-tip words: sign code (127 at or above 0, 399 below, also for
// values in (-1, 0)), integer part's magnitude, 46 (point) or 32 (no decimals), the number of
// decimals, and the decimals as an integer (their leading zeros are given by the count). Printed
// into a bounded buffer; a number too long for it writes 127, 0, 32, 0, 0. Returns pWords + 5.
intptr_t* numberWords(intptr_t* pWords, double dValue, int iDecimals);

// Handlers built but registered nowhere (their predecessors stay empty): five further chain members
// of long values and one of unsigned selections, nine chained limits (0..6 set the mode word 2,
// 7 and 8 set it to 1), three constants and an error printer.
namespace spare {
template <int N> long chainSetLong(MrUILinkLimited<long>* pLink, long value, long lIndex);
unsigned chainSetUnsigned(MrUILinkSelection<unsigned>* pLink, unsigned value, long lIndex);
template <int N, unsigned long Mode>
bool chainedGetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rMode,
                      long lIndex);
unsigned constant320();
unsigned constant47();
unsigned constant1();
void printError(const char* pszFile, int iLine);
} // namespace spare

} // namespace mekano_ui
#endif
