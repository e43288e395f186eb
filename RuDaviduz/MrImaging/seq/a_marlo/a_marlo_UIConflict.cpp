// marlo's conflict-description helpers: the decimal value form and the further entries of a
// confirmation list (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace marlo_ui {

namespace {
constexpr std::size_t kValueText = 16;
constexpr double kLargestIntegerPart = 2147483647.0;
} // namespace

intptr_t fFormatLimitValue(intptr_t* pWords, double dValue, long lDecimals) {
  if (pWords == nullptr) return 0;
  std::fill(pWords, pWords + 5, intptr_t{0});
  if (!std::isfinite(dValue) || std::fabs(dValue) >= kLargestIntegerPart + 1.0) return 0;
  int iDecimals = static_cast<int>(std::clamp(lDecimals, 0L, 9L));
  char text[kValueText] = {};
  // Fewer decimals until the text fits the buffer (the integer part always fits: at most 11
  // characters with its sign).
  for (;; --iDecimals) {
    const int n = std::snprintf(text, sizeof text, "%.*f", iDecimals, dValue);
    if ((n > 0 && static_cast<std::size_t>(n) < sizeof text) || iDecimals == 0) break;
  }
  // The sign is read apart from the integer part, so a value in (-1, 0) keeps it.
  const char* p = text;
  const bool bNegative = *p == '-';
  if (bNegative) ++p;
  long lInteger = 0;
  long lFraction = 0;
  if (std::sscanf(p, "%ld.%ld", &lInteger, &lFraction) < 1) return 0;
  if (lInteger > static_cast<long>(kLargestIntegerPart)) return 0; // rounding carried past the range
  const intptr_t tag = bNegative && (lInteger != 0 || lFraction != 0) ? 399 : 127;
  pWords[0] = tag;
  pWords[1] = lInteger;
  pWords[2] = iDecimals != 0 ? 46 : 32;
  pWords[3] = iDecimals;
  pWords[4] = lFraction;
  return tag;
}

void writeConflictEntry(intptr_t* pList, int k, const ConflictEntry& rEntry, intptr_t marker) {
  // The entry before a further entry says that another one follows, so the host reads on to it.
  if (k >= 1) mrfw::ui::confEntry(pList, k - 1)[19] = kMarkerNext;
  intptr_t* e = mrfw::ui::confEntry(pList, k);
  std::copy(std::begin(rEntry.label), std::end(rEntry.label), e);
  std::copy(std::begin(rEntry.oldValue), std::end(rEntry.oldValue), e + 4);
  std::copy(std::begin(rEntry.newValue), std::end(rEntry.newValue), e + 10);
  std::copy(std::begin(rEntry.unit), std::end(rEntry.unit), e + 16);
  e[19] = marker;
}

bool appendConflictEntry(intptr_t* pList, const ConflictEntry& rEntry, int iBound) {
  if (pList == nullptr) return false;
  iBound = std::clamp(iBound, 1, kMaxFurtherEntries);
  int k = 1;
  while (k < kMaxFurtherEntries && mrfw::ui::confEntry(pList, k)[19] == kMarkerNext) ++k;
  if (k + 1 > iBound) return false;
  mrfw::ui::confEntry(pList, k)[19] = kMarkerNext;
  writeConflictEntry(pList, k + 1, rEntry, 0);
  return true;
}

unsigned changeListCheck(unsigned uResult, const intptr_t* pList) {
  if (uResult != 0 && pList != nullptr && pList[mrfw::ui::kEntryWords] == 0) return 0;
  return uResult;
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
