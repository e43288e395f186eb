// ulmrik's work-in-progress card handlers (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik_WIP_helpers.h"

#include "protocol/MrProt.h"

#include <cstdio>

namespace SEQ_ULMRIK::wip {

namespace {

// Answers the card's questions about twelve parameters from two constant tables, one mapping
// option codes to texts and one describing each parameter. The protocol's block holds the bare
// code or number: selection handlers pack the code into a card value on reading and unpack it on
// writing, while number handlers pass the value through. The index decides which table row
// applies, and an index outside the table leads to an empty row instead of a bad access. The tool
// tip buffer is the only state kept between calls.
struct OptionText {
  unsigned code;
  const char* text;
};
// Searched linearly, so the order is free, but a code must be unique for its text to be found.
// Texts may repeat: 1, 20 and 39 all read "Default", so a text does not lead back to its code.
constexpr OptionText kTexts[] = {
    {1, "Default"},        {3, "Bipolar"},        {4, "Tripolar"},       {5, "Extra"},
    {6, "Merged"},         {48, "Full"},          {7, "Off"},            {8, "Read+Phase"},
    {9, "Read+Slice"},     {10, "Maximum"},       {11, "Blend"},         {12, "Advanced"},
    {13, "Segmentation"},  {14, "Single slabs"},  {15, "Par in Lin"},    {16, "Lin in Par"},
    {17, "Centr (Index)"}, {18, "Centr (Rad)"},   {19, "Centr (Segm)"},  {20, "Default"},
    {21, "ProductMod"},    {22, "User12"},        {23, "User18"},        {24, "User24"},
    {45, "User32"},        {35, " 768 us"},       {36, "1024 us"},       {37, "1280 us"},
    {38, "1536 us"},       {39, "Default"},       {51, "50%%"},          {50, "42%%"},
    {49, "36%%"},          {47, "30%%"},          {46, "24%%"},          {40, "20%%"},
    {41, "18%%"},          {42, "16%%"},          {43, "14%%"},          {44, "11%%"},
    {2, "Shortest"},       {52, "Slow"}};

struct Parameter {
  const char* label;
  const char* toolTip;          // null: none
  std::vector<unsigned> offered; // option codes in the card's order (selections)
  long minimum, maximum, step;   // numbers
};

// The row number is the index of the long in the block, so rows must not be reordered. Any other
// index yields kNone, whose empty list and zero step make the callers' own checks fail.
const Parameter& parameter(long lIndex) {
  static const Parameter kParams[kParameters] = {
      {"Flow comp phase", "Type of flow comp in phase encoding direction", {1, 3}, 0, 0, 0},
      {"Flow comp slice", "Type of flow comp in slice encoding direction", {1, 5, 6, 48}, 0, 0, 0},
      {"POCS", "Partial fourier reco", {7, 8, 9}, 0, 0, 0},
      {"Slab overlap mode", "Slab overlap mode - defines how data in overlapping regions are handled",
       {10, 11, 12, 13, 14}, 0, 0, 0},
      {"Reordering mode", "Reordering mode - defines trajectory through k-space ", {15, 16, 17}, 0, 0, 0},
      {"TONE pulse type", "Type of the TONE pulse", {20, 22, 23, 24, 45}, 0, 0, 0},
      {"TONE ramp", "TONE ramp in percent", {}, 20, 100, 10},
      {"TONE pulse duration", "Duration of the TONE pulse", {36, 37, 38}, 0, 0, 0},
      {"Echo asymmetry",
       "Echo asymmetry, given as ratio between number of points before the echo and total number of points",
       {39, 51, 50, 49, 47, 46, 40, 41, 42, 43}, 0, 0, 0},
      {"Exc. slab thickness",
       "Excitation slab thickness, given as percentage of the nominal slab thickness. Recommended values are "
       "120% for default pulses and 90% for user pulses",
       {}, 30, 200, 1},
      {"RF spoiling angle", "RF spoiling increment angle", {}, 1, 360, 1},
      {"Flow Comp Read", nullptr, {2, 52}, 0, 0, 0}};
  static const Parameter kNone{nullptr, nullptr, {}, 0, 0, 0};
  return lIndex >= 0 && lIndex < kParameters ? kParams[lIndex] : kNone;
}

bool isSelection(long lIndex) { return lIndex >= 0 && lIndex < kParameters && !parameter(lIndex).offered.empty(); }
// Must name exactly the rows with an empty option list, here 6, 9 and 10; otherwise a row counts
// as both kinds or as neither.
bool isNumber(long lIndex) { return lIndex == 6 || lIndex == 9 || lIndex == 10; }

// Code 17 becomes 17 x 65536 + 2 = 1114114.
constexpr unsigned cardValue(unsigned uCode) { return (uCode << 16) + 2; }
// Undoes cardValue: 1114114 >> 16 is 17. The mask keeps eight bits, so option codes have to stay
// below 256.
unsigned codeOf(unsigned uValue) { return (uValue >> 16) & 0xFFu; }

// Hands over the pointer and not a copy, so the text must outlive the call; literals and the
// static tool tip buffer do.
unsigned text(intptr_t* pArgs, const char* pszText) {
  if (pArgs != nullptr) pArgs[0] = reinterpret_cast<intptr_t>(pszText);
  return 2;
}

// The tool tip of a parameter in the card's buffer, emptied first: 2 with a text, 0 without.
unsigned toolTip(intptr_t* pArgs, long lIndex) {
  // One buffer serves both kinds of parameter, so the next tool tip call overwrites the text an
  // earlier call handed out.
  static char s_tToolTip[256];
  s_tToolTip[0] = '\0';
  const char* pszTip = parameter(lIndex).toolTip;
  if (pszTip == nullptr) return 0;
  // Copied through "%s" so that the percent signs inside a tip are not taken as conversions; a tip
  // beyond 255 characters would be cut.
  std::snprintf(s_tToolTip, sizeof(s_tToolTip), "%s", pszTip);
  return text(pArgs, s_tToolTip);
}

long wipLong(const MrProt& rProt, long lIndex) { return rProt.wipMemBlock().alFree(lIndex); }

} // namespace

const char* optionText(unsigned uCode) {
  for (const OptionText& t : kTexts)
    if (t.code == uCode) return t.text;
  return nullptr;
}

// ---- option lists

unsigned selGetLabelId(SelLink*, intptr_t* pArgs, long lIndex) {
  return text(pArgs, isSelection(lIndex) ? parameter(lIndex).label : "Invalid");
}

unsigned selGetOptionText(SelLink*, unsigned uValue, intptr_t* pArgs, long) {
  if (const char* pszText = optionText(codeOf(uValue))) text(pArgs, pszText);
  return 1;
}

bool selGetOptions(SelLink*, std::vector<unsigned>& rOptions, unsigned long& rVerify, long lIndex) {
  // Cleared before the check, so a refused index leaves an empty list and not the previous
  // parameter's options.
  rOptions.clear();
  if (!isSelection(lIndex)) return false;
  for (unsigned uCode : parameter(lIndex).offered) rOptions.push_back(cardValue(uCode));
  rVerify = 1;
  return true;
}

unsigned selGetValue(SelLink* pLink, long lIndex) {
  return cardValue(static_cast<unsigned>(wipLong(pLink->prot(), lIndex)) & 0xFFu);
}

unsigned selSetValue(SelLink* pLink, unsigned uValue, long lIndex) {
  MrProt& rProt = pLink->prot();
  const unsigned uCode = codeOf(uValue);
  // Stores the bare code, not the card value; selGetValue packs it again when reading.
  rProt.wipMemBlock().alFree(lIndex, static_cast<long>(uCode));
  // "Centr (Index)" scans the elliptical subset of k-space.
  if (lIndex == 4) rProt.kSpace().ellipticalScanning(uCode == 17);
  return pLink->value(lIndex);
}

unsigned selGetToolTipId(SelLink*, intptr_t* pArgs, long lIndex) { return toolTip(pArgs, lIndex); }

// Hides the slab overlap and reordering lists (3 and 4); the index is not checked otherwise.
bool selIsAvailable(SelLink*, long lIndex) { return lIndex != 3 && lIndex != 4; }

// ---- numbers

unsigned numGetLabelId(NumLink*, intptr_t* pArgs, long lIndex) {
  return text(pArgs, isNumber(lIndex) ? parameter(lIndex).label : "NotSupported");
}

unsigned numGetUnitId(NumLink*, intptr_t* pArgs, long lIndex) {
  if (lIndex == 6 || lIndex == 9) return text(pArgs, "%%");
  if (lIndex == 10) return text(pArgs, "\xB0");
  return text(pArgs, "");
}

long numGetValue(NumLink* pLink, long lIndex) { return wipLong(pLink->prot(), lIndex); }

long numSetValue(NumLink* pLink, long lValue, long lIndex) {
  // For an index that is no number nothing is written and 0 comes back. The value itself is not
  // compared with the limits here.
  if (!isNumber(lIndex)) return 0;
  pLink->prot().wipMemBlock().alFree(lIndex, lValue);
  return lValue;
}

bool numGetLimits(NumLink*, std::vector<MrLimit<long>>& rList, unsigned long&, long lIndex) {
  rList.clear();
  MrLimit<long> limit;
  // Index -1 selects the empty row, whose step of 0 skips the block below and leaves the limit as
  // constructed.
  const Parameter& p = isNumber(lIndex) ? parameter(lIndex) : parameter(-1);
  if (p.maximum >= p.minimum && p.step != 0) {
    // A range narrower than one step offers the minimum alone. Otherwise the count includes both
    // ends: the TONE ramp gives (100 - 20) / 10 + 1 = 9 values.
    if (p.maximum - p.minimum < p.step)
      limit.setEqualSteps(p.minimum, 1, 1);
    else
      limit.setEqualSteps(p.minimum, p.step, static_cast<int32_t>((p.maximum - p.minimum) / p.step + 1));
  }
  rList.push_back(limit);
  return true;
}

unsigned numGetToolTipId(NumLink*, intptr_t* pArgs, long lIndex) { return toolTip(pArgs, lIndex); }

bool numIsAvailable(NumLink*, long lIndex) { return lIndex != 10; }

} // namespace SEQ_ULMRIK::wip
#endif
