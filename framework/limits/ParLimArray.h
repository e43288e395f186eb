#pragma once
// An array limit: one ParLim<T> per index. The array grows to the highest index a setter declared.
// checkArrayIndex and operator[] follow the platform exactly: an index outside 0..size-1 (negative
// too) is traced, 0xEE210002 is stored in the array's status and in the owning limits' status, and
// the element access then uses element 0 (an empty array yields a zero element).
#include "common/NLSStatus.h"
#include "limits/ParLim.h"
#include "limits/SeqLimStatus.h"

#include <cstddef>
#include <vector>

namespace mrfw::limits {
constexpr NLS_STATUS kIndexOk = 0x28210001u;
constexpr NLS_STATUS kIndexOutOfRange = 0xEE210002u;
// Highest array index a setter may declare (arrays stay small and bounded).
constexpr long kMaxArrayIndex = 127;

// The shared index check: returns kIndexOk, or traces "%s: %s: Index=%ld > Array Size[0-%ld]"
// with prefix, caller, index and size - 1 (source "RuDaviduz/MrMeasSrv/SeqIF/SeqBuffer/ParLim",
// the given line, the caller as function), stores kIndexOutOfRange in both statuses and returns it.
NLS_STATUS checkIndex(const char* prefix, int line, const char* caller, long index, long size,
                      SeqLimStatus& array, SeqLimStatus* owner);

// The array part shared by ParLimArray and ParLimOptionArray. Names supplies the trace prefix, the
// source line and the caller text of the element access.
template <class Elem, class Names> class LimitArray : public ParControl, public SeqLimStatus {
public:
  long size() const { return static_cast<long>(m_aElements.size()); }

  NLS_STATUS checkArrayIndex(const char* caller, long index) {
    return checkIndex(Names::kPrefix, Names::kLine, caller, index, size(), *this, m_pOwner);
  }

  Elem& operator[](long index) {
    if (isFailure(checkArrayIndex(Names::kAccess, index))) {
      if (m_aElements.empty()) {
        m_Zero = Elem();
        return m_Zero;
      }
      return m_aElements[0];
    }
    return m_aElements[static_cast<std::size_t>(index)];
  }

  // Element access without check (stand-in code and tests); null outside the array.
  const Elem* mrfw_at(long index) const {
    return index >= 0 && index < size() ? &m_aElements[static_cast<std::size_t>(index)] : nullptr;
  }
  void mrfw_setOwner(SeqLimStatus* owner) { m_pOwner = owner; }

protected:
  // The element a setter declares, the array grown to it; null outside 0..kMaxArrayIndex.
  Elem* declareSlot(long index) {
    if (index < 0 || index > kMaxArrayIndex) return nullptr;
    if (index >= size()) m_aElements.resize(static_cast<std::size_t>(index) + 1);
    mrfw_declare();
    return &m_aElements[static_cast<std::size_t>(index)];
  }

private:
  std::vector<Elem> m_aElements;
  Elem m_Zero;
  SeqLimStatus* m_pOwner = nullptr;
};

struct ParLimArrayNames {
  static constexpr const char* kPrefix = "ParLimArray::checkArrayIndex:";
  static constexpr int kLine = 572;
  static constexpr const char* kAccess = "ParLimArray::operator []";
};
} // namespace mrfw::limits

template <class T> class ParLimArray : public mrfw::limits::LimitArray<ParLim<T>, mrfw::limits::ParLimArrayNames> {
public:
  // Declares element index (used by the SeqLim setters); false for an index outside
  // 0..kMaxArrayIndex, which then leaves the array unchanged.
  bool mrfw_set(long index, T min, T max, T inc, T def) {
    ParLim<T>* slot = this->declareSlot(index);
    if (slot == nullptr) return false;
    slot->set(min, max, inc, def);
    return true;
  }
};
