// Continuous-table special card, its registry switch and the message-argument helpers (host only).
#ifndef SEQ_REALTIME

#include "RuDaviduz/MrImaging/seq/common/CT/CT_UI.h"

#include "RuDaviduz/MrImaging/seq/common/CT/CT.h"
#include "RuDaviduz/MrImaging/seq/common/RegistryDWord.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/MrUILink.h"
#include "uilink/UILinkSearch.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

// Passed to each CT_UI_TRACE call, so traces from helpers such as createAdjBox also appear under
// the name of the registering function.
constexpr const char* kModule = "fCTRegisterSpecialCard";
#define CT_UI_TRACE(fmt, ...) SEQ_TRACE_AT(1, __FILE__, __LINE__, kModule, fmt, __VA_ARGS__)

// Parameters of the card and their protocol storage.
constexpr const char* kGradOffsets = "ulfa_ct_reserved1";
constexpr const char* kFrequency = "ulfa_ct_reserved2";
constexpr const char* kBHSegments = "ulfa_ct_reserved3";
// Both masks apply to the value CT::ADJ_UPDATE returns, where a set bit means "update". A block of
// zeros reads 15, and 15 & 8 and 15 & 1 are both non-zero, so both boxes then show as checked.
constexpr long kAdjUpdateGradOffsets = 8;
constexpr long kAdjUpdateFrequency = 1;

constexpr unsigned kTextId = 2;    // the text in the first argument slot
constexpr unsigned kNoToolTip = 0;
constexpr unsigned kNoUnit = 1;
constexpr unsigned long kVerifyOptions = 2;
constexpr unsigned long kVerifyLimits = 1;
constexpr long kNavigatorBreathHold = 16;
constexpr long kMultiSliceSingleShot = 4;

// Label numbers of the message arguments.
constexpr long kLabelNotNegative = 127;
constexpr long kLabelNegative = 399;
constexpr long kLabelAtReference = 163;
constexpr long kLabelPosition = 164; // + 1 sagittal negative, + 2 coronal, + 3 transverse, ...

constexpr std::size_t kNumberTextSize = 16; // 15 characters and the terminator

// Shared gate of the three parameters: outside move-during-scan mode none of them is available.
bool moving(const MrProt& rProt) { return rProt.MDS().mode() == CT::kMoveDuringScan; }

// Only the pointer is stored, so the text must outlive the call; the callers here pass string
// literals. A null pArgs still yields the text id.
unsigned putText(intptr_t* pArgs, const char* pszText) {
  if (pArgs != nullptr) pArgs[0] = reinterpret_cast<intptr_t>(pszText);
  return kTextId;
}

// The limits object behind a link (its sequence's buffer, else the limits that own the link).
SeqLim* linkLimits(MrUILinkBase* pLink) {
  Sequence* pSequence = pLink->sequence();
  if (pSequence != nullptr && pSequence->getSEQ_BUFF()->getSeqLim() != nullptr)
    return pSequence->getSEQ_BUFF()->getSeqLim();
  return &pLink->seqLimits();
}

// ---- check boxes on the adjustment-update bits ------------------------------------------------
template <long Bit> bool adjBitValue(MrUILinkSelection<bool>* pLink, long) {
  // The bit is a template argument because a get or set handler has no parameter for it; each
  // check box gets its own instance of the function.
  return (CT::ADJ_UPDATE(static_cast<const MrProt*>(&pLink->prot())) & Bit) != 0;
}

// Reads, changes one bit and writes back, so the other box's bit survives. Clearing the gradient
// offsets from 15 gives 15 & ~8 = 7, which leaves the frequency bit set. The result is read again
// through the link, so it shows what the protocol now holds.
template <long Bit> bool adjBitSet(MrUILinkSelection<bool>* pLink, bool bValue, long lIndex) {
  MrProt* pProt = &pLink->prot();
  const long lOld = CT::ADJ_UPDATE(static_cast<const MrProt*>(pProt));
  CT::ADJ_UPDATE(pProt, bValue ? (lOld | Bit) : (lOld & ~Bit));
  return pLink->value(lIndex);
}

bool adjBitAvailable(MrUILinkSelection<bool>* pLink, long) { return moving(pLink->prot()); }

bool adjBitOptions(MrUILinkSelection<bool>*, std::vector<unsigned>& rOptions, unsigned long& rVerify, long) {
  rOptions.assign({0u, 1u});
  rVerify = kVerifyOptions;
  return true;
}

unsigned gradOffsetsLabel(MrUILinkSelection<bool>*, intptr_t* pArgs, long) {
  return putText(pArgs, "Update gradient offsets");
}
unsigned gradOffsetsToolTip(MrUILinkSelection<bool>*, intptr_t* pArgs, long) {
  return putText(pArgs, "If selected, the gradient offsets are updates during the CT-scan.");
}
unsigned frequencyLabel(MrUILinkSelection<bool>*, intptr_t* pArgs, long) {
  return putText(pArgs, "Update frequency");
}
unsigned frequencyToolTip(MrUILinkSelection<bool>*, intptr_t* pArgs, long) {
  return putText(pArgs, "If selected, the frequency is updated during the CT-scan.");
}

// ---- breath-hold repeated segments ---------------------------------------------------------------
unsigned bhLabel(MrUILinkLimited<long>*, intptr_t* pArgs, long) { return putText(pArgs, "BH repeated segments"); }
unsigned bhUnit(MrUILinkLimited<long>*, intptr_t*, long) { return kNoUnit; }
unsigned bhToolTip(MrUILinkLimited<long>*, intptr_t*, long) { return kNoToolTip; }

// Needs three things together: the moving table, the breath-hold navigator, and a display mode
// with at least one of the bits in 0x6 set in the sequence's limits. The protocol is tested first,
// so the limits are looked up only when it qualifies.
bool bhAvailable(MrUILinkLimited<long>* pLink, long) {
  const MrProt& rProt = pLink->prot();
  if (!moving(rProt) || rProt.NavigatorParam().mode() != kNavigatorBreathHold) return false;
  const SeqLim* pSeqLim = linkLimits(pLink);
  return (pSeqLim->getBreathHoldRepeatedSegments().getDisplayMode() & 0x6) != 0;
}

long bhValue(MrUILinkLimited<long>* pLink, long) { return pLink->prot().MDS().breathHoldRepeatedSegments(); }

// Returns the value read back from the protocol rather than the argument, so the caller sees what
// was stored.
long bhSet(MrUILinkLimited<long>* pLink, long lValue, long) {
  pLink->prot().MDS().breathHoldRepeatedSegments(lValue);
  return pLink->prot().MDS().breathHoldRepeatedSegments();
}

// 0 .. a, a being the concatenations in single-shot multi-slice mode, else "ct_sms" (1 without it).
bool bhLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rLimits, unsigned long& rVerify, long) {
  // Leaves exactly one interval in the list, whatever the caller passed in: an empty list gets a
  // placeholder and a longer one is cut. The fields of that interval are overwritten further down.
  if (rLimits.empty()) rLimits.emplace_back(0L, 1L, 1, MrLimit<long>::SINGLE | MrLimit<long>::CLASS_1);
  rLimits.resize(1);
  rVerify = kVerifyLimits;
  const MrProt& rProt = pLink->prot();
  long lMax = 1;
  if (static_cast<long>(rProt.kSpace().multiSliceMode()) == kMultiSliceSingleShot) {
    lMax = rProt.concatenations();
  } else if (auto* pSMS = _search<MrUILinkLimited<long>>(pLink, "ct_sms", 0, 0); pSMS && pSMS->isAvailable(0)) {
    lMax = pSMS->value(0);
  }
  // A negative maximum allows no value at all, not even 0, so the limits are reported as
  // unavailable.
  if (lMax < 0) return false;
  MrLimit<long>& rLimit = rLimits.front();
  rLimit.first = 0;
  rLimit.inc = 1;
  if (lMax >= 1) {
    // The count includes the value 0, so a maximum of 4 gives 5 values, 0 to 4. The cap is tested
    // before adding 1, so the sum stays within 32 bits.
    rLimit.count = lMax >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(lMax + 1);
    rLimit.flags = MrLimit<long>::EQUIDISTANT | MrLimit<long>::CLASS_1;
  } else {
    // With a maximum of 0 the only value left is 0, given as a single value instead of a range.
    rLimit.count = 1;
    rLimit.flags = MrLimit<long>::SINGLE | MrLimit<long>::CLASS_1;
  }
  return true;
}

void createAdjBox(SeqLim* pSeqLim, const char* pszName, MrUILinkSelection<bool>::GetLabelIdHandler pLabel,
                  MrUILinkSelection<bool>::GetToolTipIdHandler pToolTip,
                  MrUILinkSelection<bool>::GetValueHandler pGet, MrUILinkSelection<bool>::SetValueHandler pSet) {
  auto holder = _create<MrUILinkSelection<bool>>(pSeqLim, pszName, 0);
  // The pointer is taken before the holder is released, because the handlers are registered
  // through it afterwards.
  MrUILinkSelection<bool>* pLink = holder.link();
  holder.release();
  // A box that could not be created is skipped without a trace, and the caller goes on with the
  // next parameter.
  if (pLink == nullptr) return;
  CT_UI_TRACE("Creation of parameter '%s' succeeded", pszName);
  pLink->registerIsAvailableHandler(adjBitAvailable);
  pLink->registerGetLabelIdHandler(pLabel);
  pLink->registerGetToolTipIdHandler(pToolTip);
  pLink->registerGetValueHandler(pGet);
  pLink->registerGetOptionsHandler(adjBitOptions);
  pLink->registerSetValueHandler(pSet);
}

// 32-bit stored form of a registry long.
long asDword(long lValue) { return static_cast<int32_t>(static_cast<uint32_t>(lValue)); }

} // namespace

// ------------------------------------------------------------------------------------------------
NLS_STATUS fCTRegisterSpecialCard(SeqLim* pSeqLim) {
  // Stays 0 when the registry read fails, so a failure leaves the card switched off.
  long lSwitch = 0;
  if (!fCTRegistryDWord(HKEY_LOCAL_MACHINE, CT_SPECIAL_CARD_KEY, CT_SPECIAL_CARD_VALUE, eCTRegRead, &lSwitch, 0))
    fTraceErrorAt(__FILE__, __LINE__);
  CT_UI_TRACE("++ reg key '%s' = %d", CT_SPECIAL_CARD_KEY "\\" CT_SPECIAL_CARD_VALUE, static_cast<int>(lSwitch));
  // Only the exact value 1 switches the card on; 2 or -1 keeps it off, and that also counts as
  // success.
  if (lSwitch != 1) return 0;

  createAdjBox(pSeqLim, kGradOffsets, gradOffsetsLabel, gradOffsetsToolTip, adjBitValue<kAdjUpdateGradOffsets>,
               adjBitSet<kAdjUpdateGradOffsets>);
  createAdjBox(pSeqLim, kFrequency, frequencyLabel, frequencyToolTip, adjBitValue<kAdjUpdateFrequency>,
               adjBitSet<kAdjUpdateFrequency>);

  auto holder = _create<MrUILinkLimited<long>>(pSeqLim, kBHSegments, 0);
  MrUILinkLimited<long>* pLink = holder.link();
  holder.release();
  if (pLink != nullptr) {
    pLink->registerGetLabelIdHandler(bhLabel);
    pLink->registerGetUnitIdHandler(bhUnit);
    pLink->registerGetToolTipIdHandler(bhToolTip);
    pLink->registerIsAvailableHandler(bhAvailable);
    pLink->registerGetValueHandler(bhValue);
    pLink->registerSetValueHandler(bhSet);
    pLink->registerGetLimitsHandler(bhLimits);
    CT_UI_TRACE("Creation of parameter '%s' succeeded", kBHSegments);
  }
  return 0;
}

// ------------------------------------------------------------------------------------------------
bool fCTRegistryDWord(HKEY root, const char* pszSubKey, const char* pszValueName, long lMode, long* plValue,
                      long lDefaultValue) {
  // The mode range must be checked here, because the switch below treats every mode it does not
  // name as fetch-and-add.
  if (root == nullptr || pszSubKey == nullptr || pszValueName == nullptr || plValue == nullptr ||
      lMode < eCTRegRead || lMode > eCTRegFetchAndAdd) {
    fTraceErrorAt(__FILE__, __LINE__);
    return false;
  }

  // The stored value (read only; the default when the key or the value is missing).
  long lStored = asDword(lDefaultValue);
  bool bFound = false;
  // A plain write does not need the old value, so it skips the read and cannot fail on a stored
  // value of another type.
  if (lMode != eCTRegWrite) {
    const RegistryDWordRead read = fReadRegistryDWord(root, pszSubKey, pszValueName);
    // Leaves *plValue untouched and writes nothing. A missing key or value does not end up here;
    // it keeps the default in lStored.
    if (read.bFailed) {
      fPrintWin32Error(__FILE__, __LINE__, read.lCode);
      return false;
    }
    if (read.bFound) lStored = read.lValue;
    bFound = read.bFound;
  }

  long lWrite = 0;
  switch (lMode) {
  case eCTRegRead:
    *plValue = lStored;
    // An existing value ends the read here, so the key is never opened for writing. Only a missing
    // value goes on to be created.
    if (bFound) return true;
    lWrite = lStored; // store the default
    break;
  case eCTRegWrite: lWrite = *plValue; break;
  case eCTRegAdd:
    // With 3 in *plValue and 5 stored, both become 8.
    lWrite = asDword(*plValue + lStored);
    *plValue = lWrite;
    break;
  default: // fetch and add
    // The sum must be formed before *plValue is overwritten with the old value. With 3 in *plValue
    // and 5 stored, 8 is stored and *plValue becomes 5.
    lWrite = asDword(*plValue + lStored);
    *plValue = lStored;
    break;
  }

  // The modes other than write have already set *plValue at this point, so a false result from the
  // steps below does not mean that it is unchanged.
  HKEY hKey = nullptr;
  const long lCreate = regCreateKey(root, pszSubKey, true, REG_ALL_ACCESS, &hKey, nullptr);
  if (lCreate != REG_OK) {
    fPrintWin32Error(__FILE__, __LINE__, lCreate);
    return false;
  }
  // Negative numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF, and fReadRegistryDWord
  // turns it back into -1.
  const uint32_t ulData = static_cast<uint32_t>(lWrite);
  const long lSet = regSetValue(hKey, pszValueName, REG_DWORD, &ulData, sizeof ulData);
  // Closed before the result is tested, so the failure path releases the key too.
  regCloseKey(hKey);
  if (lSet != REG_OK) {
    fPrintWin32Error(__FILE__, __LINE__, lSet);
    return false;
  }
  return true;
}

void fTraceErrorAt(const char* pszFile, long lLine) {
  const char* pszSafeFile = pszFile != nullptr ? pszFile : "";
  SEQ_TRACE_AT(1, pszSafeFile, static_cast<int>(lLine), "fTraceErrorAt", "Error at %s(%d).", pszSafeFile,
               static_cast<int>(lLine));
}

void fPrintWin32Error(const char* pszFile, long lLine, long lCode) {
  char acText[256] = {};
  mrfw_formatSystemMessage(lCode, acText, sizeof acText);
  std::cout << "ERROR at " << (pszFile != nullptr ? pszFile : "") << '(' << lLine << ')' << ':' << acText
            << std::endl;
}

// ------------------------------------------------------------------------------------------------
long fFormatNumberArg(CTNumberArg* pOut, double dValue, long lPrecision) {
  if (pOut == nullptr || lPrecision < 0) return 0;
  char acText[kNumberTextSize] = {};
  // A finite number with 64 decimals is already far too long for the buffer, so the cap does not
  // change the outcome; it only keeps the conversion to int in range.
  const int iPrecision = lPrecision > 64 ? 64 : static_cast<int>(lPrecision);
  const int n = std::snprintf(acText, sizeof acText, "%.*f", iPrecision, dValue);
  // snprintf returns the full length even when it cuts the text, so a return of 16 or more means
  // truncation. 1234567890123.45 with 2 decimals needs 16 characters and is refused.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof acText) return 0;

  // "<integer>.<decimals>"; a part the text does not supply is 0. The text has at most 15
  // characters, so both parts fit a long.
  char* pEnd = nullptr;
  long lInteger = std::strtol(acText, &pEnd, 10);
  if (pEnd == acText) lInteger = 0;
  long lDecimals = 0;
  // Leading zeros are lost: 3.05 with 2 decimals gives integer part 3 and decimals 5. The
  // precision in the record tells that this means 05.
  if (pEnd != acText && *pEnd == '.' && pEnd[1] >= '0' && pEnd[1] <= '9') lDecimals = std::strtol(pEnd + 1, nullptr, 10);

  // The record carries no sign; only the returned label tells a negative number.
  pOut->lIntegerPart = lInteger < 0 ? -lInteger : lInteger;
  pOut->lSeparator = lPrecision != 0 ? '.' : ' ';
  pOut->lPrecision = lPrecision;
  pOut->lDecimals = lDecimals;
  // Judges the rounded text, not dValue: -0.04 with 1 decimal becomes "-0.0", which compares equal
  // to 0 and gets 127. A value that is not a number fails the comparison and gets 399.
  return std::strtod(acText, nullptr) >= 0.0 ? kLabelNotNegative : kLabelNegative;
}

long fPositionLabel(const double* pdPosition, const double* pdReference, CTPositionArg* paOut) {
  bool bAtReference = true;
  // A difference of exactly 1.0 still counts as at the reference; a single component further away
  // is enough to leave it.
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(pdPosition[k] - pdReference[k]) > 1.0) bAtReference = false;
  }
  // Returns before paOut is touched, so its entries hold nothing new for this label.
  if (bAtReference) return kLabelAtReference;
  if (paOut != nullptr) {
    for (int k = 0; k < 3; ++k) paOut[k].lLabel = fFormatNumberArg(&paOut[k].sNumber, std::fabs(pdPosition[k]), 1);
  }
  // Written as a negated >= so that a component that is not a number counts as negative, while
  // minus zero counts as positive.
  const bool bSag = !(pdPosition[0] >= 0.0), bCor = !(pdPosition[1] >= 0.0), bTra = !(pdPosition[2] >= 0.0);
  // Single negative components in the order sagittal, coronal, transverse; then the pairs.
  static const long alOffset[2][2][2] = {{{0, 3}, {2, 6}}, {{1, 5}, {4, 7}}}; // [sag][cor][tra]
  // For (-10, 5, -3) the sagittal and transverse components are negative: alOffset[1][0][1] is 5,
  // so the label is 169. All three negative gives 171, none gives 164.
  return kLabelPosition + alOffset[bSag][bCor][bTra];
}

#endif // SEQ_REALTIME
