/*
 * Implements the part of a link that does not depend on its value type: the default answers, the
 * list of dependent links, the protocol memory and the writing of confirmation entries. Protocol,
 * limits and sequence are asked from the registry at each call. A confirmation entry gets its old
 * value by putting the previous protocol into the link's protocol for a moment, reading it through
 * mrfw_formatValue and then putting the kept copy back.
 */
#include "uilink/MrUILink.h"

#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/mrfw/LinkRegistry.h"

#include <cmath>
#include <cstdio>

// These match the extern template lines at the end of the header; a further value type needs a
// line in both places.
template class MrUILinkLimited<long>;
template class MrUILinkLimited<double>;
template class MrUILinkSelection<bool>;
template class MrUILinkSelection<unsigned>;

namespace mrfw::ui {

void formatValueWords(intptr_t* w, long value) {
  w[0] = 121;
  w[1] = value;
}

// Like the card's number arguments: 127 (>= 0) or 399 (negative), then the absolute integer part,
// the separator ('.' or ' ' without decimals), the number of decimals and the decimals as digits.
void formatValueWords(intptr_t* w, double value, unsigned precision) {
  // Nine decimals are at most 999999999, which fits a 32-bit long when the fraction is read back
  // below.
  if (precision > 9) precision = 9;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(precision), value);
  long integral = 0;
  long fraction = 0;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  // With value -3.05 and precision 2 the text is "-3.05", giving the words 399, 3, 46, 2, 5; the
  // zero lost from "05" is implied by the count in w[3]. Without decimals only the integer part
  // matches and fraction stays 0.
  std::sscanf(p, "%ld.%ld", &integral, &fraction);
  // The sign is judged after rounding, so -0.001 with two decimals is written as a plain zero with
  // 127.
  w[0] = negative && (integral != 0 || fraction != 0) ? 399 : 127;
  w[1] = integral;
  w[2] = precision != 0 ? 46 : 32;
  w[3] = static_cast<intptr_t>(precision);
  w[4] = fraction;
}

void formatValueWords(intptr_t* w, bool value) { w[0] = value ? 392 : 391; }
void formatValueWords(intptr_t* w, unsigned labelValue) { w[0] = static_cast<intptr_t>(labelValue); }
void formatValueWords(intptr_t* w, const std::string&) { w[0] = 0; }

} // namespace mrfw::ui

MrUILinkBase::MrUILinkBase(mrfw::ui::LinkRegistry& rRegistry, std::string sTag, long lPosition)
    : m_rRegistry(rRegistry), m_sTag(std::move(sTag)), m_lPosition(lPosition) {}

MrUILinkBase::~MrUILinkBase() = default;

bool MrUILinkBase::isAvailable(long) { return true; }
unsigned MrUILinkBase::labelId(intptr_t*, long) { return 0; }
unsigned MrUILinkBase::unitId(intptr_t*, long) { return 0; }
unsigned MrUILinkBase::toolTipId(intptr_t*, long) { return 0; }
unsigned MrUILinkBase::format(long) { return 1; }
unsigned MrUILinkBase::solve(intptr_t*, const void*, const MrProt*, long) { return 0; }
bool MrUILinkBase::tryProt(const void* pAddMem, const MrProt* pProt, long lIndex) {
  return stdTryHandler(pAddMem, pProt, lIndex);
}

MrProt& MrUILinkBase::prot() const { return m_rRegistry.prot(); }
SeqLim& MrUILinkBase::seqLimits() const { return m_rRegistry.seqLimits(); }
Sequence* MrUILinkBase::sequence() const { return m_rRegistry.sequence(); }

std::wstring MrUILinkBase::GetTag(long lIndex) const {
  std::string tag = m_sTag;
  if (lIndex >= 0) {
    tag += '.';
    tag += std::to_string(lIndex);
  }
  return std::wstring(tag.begin(), tag.end());
}

void MrUILinkBase::addDependentParamPtr(MrUILinkBase* pLink, long lIndex) {
  if (pLink == nullptr) return;
  // The same link may be added for several elements, but a repeated pair is dropped.
  for (const auto& d : m_aDependents)
    if (d.first == pLink && d.second == lIndex) return;
  m_aDependents.emplace_back(pLink, lIndex);
}

void MrUILinkBase::storeInMemory(const void*) { m_pMemory = std::make_unique<MrProt>(prot()); }

bool MrUILinkBase::recallMemory(const void*, const MrProt* pProt) {
  const MrProt* pSource = pProt ? pProt : m_pMemory.get();
  if (pSource == nullptr) return false;
  if (pSource != &prot()) prot() = *pSource;
  return true;
}

void MrUILinkBase::clearMemory() { m_pMemory.reset(); }

bool MrUILinkBase::stdTryHandler(const void*, const MrProt*, long) {
  Sequence* pSeq = sequence();
  return pSeq != nullptr && pSeq->prepareForBinarySearch(&prot());
}

bool MrUILinkBase::formatConfirmationCause(intptr_t* pList, const MrProt* pPrevProt, long lIndex) {
  if (pList == nullptr) return false;
  for (int i = 0; i < 20; ++i) pList[i] = 0;
  const long index = lIndex < 0 ? 0 : lIndex;
  pList[0] = labelId(pList + 1, index);
  if (pPrevProt) {
    // The value is read from the link's own protocol, so the current one must be kept before
    // pPrevProt overwrites it, and recalled before the new value is written at word 10.
    storeInMemory();
    recallMemory(nullptr, pPrevProt);
    mrfw_formatValue(pList + 4, index);
    recallMemory(nullptr, nullptr);
    clearMemory();
  }
  mrfw_formatValue(pList + 10, index);
  pList[16] = format(index);
  pList[19] = 0;
  return true;
}
