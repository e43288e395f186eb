#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// Protocol-card links: one link per card parameter (and per structured element), owned by the
// link registry of the limits (mrfw/LinkRegistry.h) and found with _search/_searchElm/_create
// (UILinkSearch.h).
//
// Every behaviour of a link is a handler: a plain function of the link type that the sequence
// registers; each register...Handler returns the handler it replaces, so a sequence keeps it and
// calls it for what it does not handle itself (registering null returns the installed one too).
// Standard links start with default handlers (value to and from the protocol, limits from the
// declared limit, available, solve 0, try = prepare in binary search); created links start with
// none, and then: value() reads T{}, a set keeps nothing, available and editable are true, labels,
// units, tool tips and solves answer 0, limits and options are empty (false), try prepares.
//
// Handler signatures (L the link type, T its value type):
//   set value  T (L*, T value, long index)         get value  T (L*, long index)
//   limits     bool (L*, std::vector<MrLimit<T>>&, unsigned long& verify, long index)
//   options    bool (L*, std::vector<unsigned>&, unsigned long& verify, long index)
//   available  bool (L*, long index)
//   label, unit, tool tip   unsigned (L*, intptr_t* args, long index)  (text id; args[0..] are its
//              arguments: texts as pointers, numbers as words; id 2 = the text in args[0])
//   precision, format       unsigned (L*, long index)
//   solve      unsigned (L*, intptr_t* list, const void* addMem, const MrProt* prev, long index)
//              (129 solved, 0 not; list: the confirmation list, null when only asked)
//   try        bool (L*, const void* addMem, const MrProt* reference, long index)
//   size       long (MrUILinkArray*, long index)
#include "uilink/MrLimit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class MrProt;
class SeqLim;
class Sequence;

namespace mrfw::ui {
class LinkRegistry;
struct StandardParam;
// Writes the six value words of a confirmation entry (old or new value) for a value of the type.
void formatValueWords(intptr_t* words, long value);
void formatValueWords(intptr_t* words, double value, unsigned precision);
void formatValueWords(intptr_t* words, bool value);
void formatValueWords(intptr_t* words, unsigned labelValue);
void formatValueWords(intptr_t* words, const std::string& value);
} // namespace mrfw::ui

class MrUILinkBase {
public:
  MrUILinkBase(mrfw::ui::LinkRegistry& rRegistry, std::string sTag, long lPosition);
  MrUILinkBase(const MrUILinkBase&) = delete;
  MrUILinkBase& operator=(const MrUILinkBase&) = delete;

  // First virtual: availability of element index; second: the label text id with its arguments.
  virtual bool isAvailable(long lIndex);
  virtual unsigned labelId(intptr_t* pArgs, long lIndex);
  virtual ~MrUILinkBase();
  virtual unsigned unitId(intptr_t* pArgs, long lIndex);
  virtual unsigned toolTipId(intptr_t* pArgs, long lIndex);
  // Kind id written beside a value in a confirmation entry (1: none).
  virtual unsigned format(long lIndex);
  // The registered solve handler, 0 without one.
  virtual unsigned solve(intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
  // Whether the link's protocol can be prepared (the registered try handler, else stdTryHandler);
  // pProt is the reference protocol the host compares with.
  virtual bool tryProt(const void* pAddMem, const MrProt* pProt, long lIndex);
  // The six value words (old or new value form) of the link's value at lIndex in its protocol.
  virtual void mrfw_formatValue(intptr_t* pWords, long lIndex) = 0;

  // Shown and changeable by the operator at lIndex.
  bool isEditable(long lIndex) { return isAvailable(lIndex); }

  // The protocol being edited, the limits and the sequence behind the card.
  MrProt& prot() const;
  SeqLim& seqLimits() const;
  Sequence* sequence() const;

  // The tag as a wide string; with an index >= 0 the element tag ("te.1").
  std::wstring GetTag(long lIndex = -1) const;
  const std::string& mrfw_tag() const { return m_sTag; }
  long position() const { return m_lPosition; }

  // The card refreshes pLink (element lIndex) together with this one.
  void addDependentParamPtr(MrUILinkBase* pLink, long lIndex);
  const std::vector<std::pair<MrUILinkBase*, long>>& mrfw_dependents() const { return m_aDependents; }

  // Value memory: storeInMemory keeps a copy of the link's protocol; recallMemory puts the given
  // protocol (null: the kept copy) into the link's protocol, false when there is nothing to recall;
  // clearMemory frees the copy. Used to read a value in another protocol.
  void storeInMemory(const void* pAddMem = nullptr);
  bool recallMemory(const void* pAddMem, const MrProt* pProt);
  void clearMemory();
  bool mrfw_hasMemory() const { return m_pMemory != nullptr; }

  // Standard try: the sequence prepares the link's protocol for a binary search (false without a
  // sequence).
  bool stdTryHandler(const void* pAddMem, const MrProt* pProt, long lIndex);

  // Fills entry 0 of a confirmation list (words 0-19): label and its arguments, the value in
  // pPrevProt as old, the current value as new, format(lIndex) as kind, marker 0. False for a null
  // list.
  bool formatConfirmationCause(intptr_t* pList, const MrProt* pPrevProt, long lIndex);

  mrfw::ui::LinkRegistry& mrfw_registry() const { return m_rRegistry; }
  // The standard-table row of a standard link, null for created links.
  const mrfw::ui::StandardParam* mrfw_standard() const { return m_pStandard; }
  void mrfw_setStandard(const mrfw::ui::StandardParam* pRow) { m_pStandard = pRow; }

private:
  mrfw::ui::LinkRegistry& m_rRegistry;
  std::string m_sTag;
  long m_lPosition;
  const mrfw::ui::StandardParam* m_pStandard = nullptr;
  std::vector<std::pair<MrUILinkBase*, long>> m_aDependents;
  std::unique_ptr<MrProt> m_pMemory;
};

namespace mrfw::ui {

// One handler slot. Installing returns the handler replaced. A handler installed before on the
// slot (a second initialisation on the same limits) is installed again over what it replaced the
// first time, and that is returned: a second Init rebuilds the chain the first built, so no
// handler becomes its own predecessor or that of a handler it replaced (either would recurse
// without end). Installing null clears the slot and forgets its chain.
template <class F> class HandlerSlot {
public:
  F install(F h) {
    const F previous = m_current;
    m_current = h;
    if (h == nullptr) {
      m_chain.clear();
      return previous;
    }
    for (const auto& [installed, replaced] : m_chain)
      if (installed == h) return replaced;
    m_chain.emplace_back(h, previous);
    return previous;
  }
  F get() const { return m_current; }
  explicit operator bool() const { return m_current != nullptr; }
  template <class... A> decltype(auto) operator()(A&&... args) const { return m_current(std::forward<A>(args)...); }

private:
  F m_current = nullptr;
  std::vector<std::pair<F, F>> m_chain; // each handler installed and the one it replaced then
};

// Handler slots and dispatch shared by every typed link; L is the link type, T its value type.
template <class L, class T> class TypedLink : public MrUILinkBase {
public:
  using value_type = T;
  using SetValueHandler = T (*)(L*, T, long);
  using GetValueHandler = T (*)(L*, long);
  using IsAvailableHandler = bool (*)(L*, long);
  using GetLabelIdHandler = unsigned (*)(L*, intptr_t*, long);
  using GetUnitIdHandler = unsigned (*)(L*, intptr_t*, long);
  using GetToolTipIdHandler = unsigned (*)(L*, intptr_t*, long);
  using FormatHandler = unsigned (*)(L*, long);
  using SolveHandler = unsigned (*)(L*, intptr_t*, const void*, const MrProt*, long);
  using TryHandler = bool (*)(L*, const void*, const MrProt*, long);

  using MrUILinkBase::MrUILinkBase;

  SetValueHandler registerSetValueHandler(SetValueHandler h) { return m_pSet.install(h); }
  GetValueHandler registerGetValueHandler(GetValueHandler h) { return m_pGet.install(h); }
  IsAvailableHandler registerIsAvailableHandler(IsAvailableHandler h) { return m_pAvailable.install(h); }
  GetLabelIdHandler registerGetLabelIdHandler(GetLabelIdHandler h) { return m_pLabel.install(h); }
  GetUnitIdHandler registerGetUnitIdHandler(GetUnitIdHandler h) { return m_pUnit.install(h); }
  GetToolTipIdHandler registerGetToolTipIdHandler(GetToolTipIdHandler h) { return m_pToolTip.install(h); }
  FormatHandler registerFormatHandler(FormatHandler h) { return m_pFormat.install(h); }
  SolveHandler registerSolveHandler(SolveHandler h) { return m_pSolve.install(h); }
  TryHandler registerTryHandler(TryHandler h) { return m_pTry.install(h); }

  // The value at lIndex (the get-value handler; T{} without one).
  T value(long lIndex = 0) { return m_pGet ? m_pGet(self(), lIndex) : T{}; }
  // Sets the value through the set-value handler and returns the value now read (the set
  // handler's answer when there is no get handler). The flag is the host's and is not used.
  T value(T v, long lIndex, long /*lFlag*/ = 0) {
    if (m_pSet) {
      T r = m_pSet(self(), v, lIndex);
      if (!m_pGet) return r;
    }
    return value(lIndex);
  }

  bool isAvailable(long lIndex) override { return m_pAvailable ? m_pAvailable(self(), lIndex) : true; }
  unsigned labelId(intptr_t* pArgs, long lIndex) override { return m_pLabel ? m_pLabel(self(), pArgs, lIndex) : 0; }
  unsigned unitId(intptr_t* pArgs, long lIndex) override { return m_pUnit ? m_pUnit(self(), pArgs, lIndex) : 0; }
  unsigned toolTipId(intptr_t* pArgs, long lIndex) override {
    return m_pToolTip ? m_pToolTip(self(), pArgs, lIndex) : 0;
  }
  unsigned format(long lIndex) override { return m_pFormat ? m_pFormat(self(), lIndex) : 1; }
  unsigned solve(intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) override {
    return m_pSolve ? m_pSolve(self(), pList, pAddMem, pPrevProt, lIndex) : 0;
  }
  bool tryProt(const void* pAddMem, const MrProt* pProt, long lIndex) override {
    return m_pTry ? m_pTry(self(), pAddMem, pProt, lIndex) : stdTryHandler(pAddMem, pProt, lIndex);
  }

protected:
  L* self() { return static_cast<L*>(this); }

private:
  HandlerSlot<SetValueHandler> m_pSet;
  HandlerSlot<GetValueHandler> m_pGet;
  HandlerSlot<IsAvailableHandler> m_pAvailable;
  HandlerSlot<GetLabelIdHandler> m_pLabel;
  HandlerSlot<GetUnitIdHandler> m_pUnit;
  HandlerSlot<GetToolTipIdHandler> m_pToolTip;
  HandlerSlot<FormatHandler> m_pFormat;
  HandlerSlot<SolveHandler> m_pSolve;
  HandlerSlot<TryHandler> m_pTry;
};

} // namespace mrfw::ui

// A numeric parameter (long or double) with limit intervals.
template <class T> class MrUILinkLimited : public mrfw::ui::TypedLink<MrUILinkLimited<T>, T> {
public:
  using Base = mrfw::ui::TypedLink<MrUILinkLimited<T>, T>;
  using GetLimitsHandler = bool (*)(MrUILinkLimited<T>*, std::vector<MrLimit<T>>&, unsigned long&, long);
  using GetPrecisionHandler = unsigned (*)(MrUILinkLimited<T>*, long);

  using Base::Base;

  GetLimitsHandler registerGetLimitsHandler(GetLimitsHandler h) { return m_pLimits.install(h); }
  GetPrecisionHandler registerGetPrecisionHandler(GetPrecisionHandler h) { return m_pPrecision.install(h); }

  // The allowed values at lIndex; false (list untouched) without a handler.
  bool getLimits(std::vector<MrLimit<T>>& rList, unsigned long& rVerify, long lIndex) {
    return m_pLimits ? m_pLimits(this, rList, rVerify, lIndex) : false;
  }
  // Decimals shown; 0 without a handler.
  unsigned precision(long lIndex) { return m_pPrecision ? m_pPrecision(this, lIndex) : 0; }

  void mrfw_formatValue(intptr_t* pWords, long lIndex) override {
    if constexpr (std::is_floating_point_v<T>) {
      mrfw::ui::formatValueWords(pWords, static_cast<double>(this->value(lIndex)), precision(lIndex));
    } else {
      mrfw::ui::formatValueWords(pWords, static_cast<long>(this->value(lIndex)));
    }
  }

private:
  mrfw::ui::HandlerSlot<GetLimitsHandler> m_pLimits;
  mrfw::ui::HandlerSlot<GetPrecisionHandler> m_pPrecision;
};

// A choice among options. Values of unsigned selections are text ids (labels) of the options;
// boolean selections are switches with the options 0 and 1.
template <class T> class MrUILinkSelection : public mrfw::ui::TypedLink<MrUILinkSelection<T>, T> {
public:
  using Base = mrfw::ui::TypedLink<MrUILinkSelection<T>, T>;
  using GetOptionsHandler = bool (*)(MrUILinkSelection<T>*, std::vector<unsigned>&, unsigned long&, long);

  using Base::Base;

  GetOptionsHandler registerGetOptionsHandler(GetOptionsHandler h) { return m_pOptions.install(h); }
  // The options at lIndex; false (vector untouched) without a handler.
  bool getOptions(std::vector<unsigned>& rOptions, unsigned long& rVerify, long lIndex) {
    return m_pOptions ? m_pOptions(this, rOptions, rVerify, lIndex) : false;
  }

  void mrfw_formatValue(intptr_t* pWords, long lIndex) override {
    if constexpr (std::is_same_v<T, bool>) {
      mrfw::ui::formatValueWords(pWords, static_cast<bool>(this->value(lIndex)));
    } else {
      mrfw::ui::formatValueWords(pWords, static_cast<unsigned>(this->value(lIndex)));
    }
  }

private:
  mrfw::ui::HandlerSlot<GetOptionsHandler> m_pOptions;
};

// An array parameter as a whole (its elements are the element links "tag.i"); its value is its
// size.
class MrUILinkArray : public mrfw::ui::TypedLink<MrUILinkArray, long> {
public:
  using SizeHandler = long (*)(MrUILinkArray*, long);
  using TypedLink::TypedLink;

  SizeHandler registerSizeHandler(SizeHandler h) { return m_pSize.install(h); }
  // Number of elements shown; 0 without a handler.
  long size(long lIndex = 0) { return m_pSize ? m_pSize(this, lIndex) : 0; }

  void mrfw_formatValue(intptr_t* pWords, long lIndex) override { mrfw::ui::formatValueWords(pWords, size(lIndex)); }

private:
  mrfw::ui::HandlerSlot<SizeHandler> m_pSize;
};

// A text parameter.
class MrUILinkString : public mrfw::ui::TypedLink<MrUILinkString, std::string> {
public:
  using TypedLink::TypedLink;
  void mrfw_formatValue(intptr_t* pWords, long lIndex) override { mrfw::ui::formatValueWords(pWords, value(lIndex)); }
};

extern template class MrUILinkLimited<long>;
extern template class MrUILinkLimited<double>;
extern template class MrUILinkSelection<bool>;
extern template class MrUILinkSelection<unsigned>;
