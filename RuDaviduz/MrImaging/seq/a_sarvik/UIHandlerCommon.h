#pragma once
// What sarvik's card handlers share inside the module (host build only).
#ifdef SEQ_REALTIME
#error "protocol-card handlers exist only in the host build"
#endif
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandler.h"

#include <cstdint>

class MrProt;
class SeqExpo;

namespace sarvik_ui {

// The number as the four words of UIHandlers::formatDouble; 127, or 399 for a negative number.
unsigned formatDoubleWords(intptr_t* pWords, double dValue, int iPrecision);

namespace detail {

// The kernel plays at most two contrasts; per-contrast arrays here have that many entries.
constexpr long kMaxContrasts = 2;
constexpr long kMaxConcatenations = 128;

// Minimum TE and TE fill per contrast and the minimum TR without fills (us), as the sequence
// reports them for the protocol. The arrays are larger than the kernel's contrasts, so a caller
// never indexes outside them.
struct TETRMin {
  long alTEMin[16] = {};
  long alTEFill[16] = {};
  long lTRMin = 0;
};

// Binary-search preparation of the link's protocol; false without a sequence or when it fails.
bool prepare(MrUILinkBase* pLink);
SeqExpo* expoOf(MrUILinkBase* pLink);
// The protocol's contrasts, within what the kernel plays.
long contrastsOf(const MrProt& rProt);
// The sequence's minimum TE and TR for rProt (prepared for a binary search); false on failure.
bool teAndTRMin(MrUILinkBase* pLink, MrProt& rProt, TETRMin& r);
// Up onto the 10 us grid between 0 and 3.6e9 us, as a whole number.
long rasterUp(double dValue_us);
// TE[lIndex] (or TR) set within its limits (mode 5 at or above, 6 at or below); the value taken, ms.
double setTE(MrUILinkBase* pLink, double dTE_ms, long lIndex, unsigned long ulMode);
double setTRms(MrUILinkBase* pLink, double dTR_ms, unsigned long ulMode);
// The smallest TR fill of the loop's concatenations (us), over no more concatenations than the
// loop prepared.
long lowestConcatFill(Quendo* q, const MrProt& rProt);

} // namespace detail
} // namespace sarvik_ui
