#pragma once
// ulmrik's work-in-progress card (host build): the handlers of twelve special parameters kept in
// longs 0 to 11 of the protocol's work-in-progress block, nine option lists and three numbers.
// Nothing registers them on a card; they are the reference for the option codes of the special
// parameters the preparation fixes.
//
// Every handler takes the parameter index (the long of the block) as its last argument. A
// selection's card value is its option code in bits 16 to 23 plus 2 (code x 65536 + 2); a number
// parameter stores the number. Texts are returned as text id 2 with the text in args[0].
#ifndef SEQ_REALTIME
#include "uilink/MrUILink.h"

#include <cstdint>
#include <vector>

namespace SEQ_ULMRIK::wip {

using SelLink = MrUILinkSelection<unsigned>;
using NumLink = MrUILinkLimited<long>;

constexpr long kParameters = 12;

// The text of an option code, null for a code without one.
const char* optionText(unsigned uCode);

// Option lists (indices 0 to 5, 7, 8 and 11).
unsigned selGetLabelId(SelLink* pLink, intptr_t* pArgs, long lIndex);
// The text of the option in uValue (code in bits 16 to 23) into pArgs[0]; a code without a text
// leaves pArgs[0] as it is. Always 1.
unsigned selGetOptionText(SelLink* pLink, unsigned uValue, intptr_t* pArgs, long lIndex);
bool selGetOptions(SelLink* pLink, std::vector<unsigned>& rOptions, unsigned long& rVerify, long lIndex);
unsigned selGetValue(SelLink* pLink, long lIndex);
unsigned selSetValue(SelLink* pLink, unsigned uValue, long lIndex);
unsigned selGetToolTipId(SelLink* pLink, intptr_t* pArgs, long lIndex);
bool selIsAvailable(SelLink* pLink, long lIndex);

// Numbers (indices 6, 9 and 10).
unsigned numGetLabelId(NumLink* pLink, intptr_t* pArgs, long lIndex);
unsigned numGetUnitId(NumLink* pLink, intptr_t* pArgs, long lIndex);
long numGetValue(NumLink* pLink, long lIndex);
long numSetValue(NumLink* pLink, long lValue, long lIndex);
bool numGetLimits(NumLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rVerify, long lIndex);
unsigned numGetToolTipId(NumLink* pLink, intptr_t* pArgs, long lIndex);
bool numIsAvailable(NumLink* pLink, long lIndex);

} // namespace SEQ_ULMRIK::wip
#endif
