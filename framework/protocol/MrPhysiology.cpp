/*
 * Stores and reads the triggering setup: the two signal/method slots first, then the values kept
 * per signal code. Slot numbers and signal codes are checked before they index an array, and a bad
 * one is counted as a fault. The two groups are independent, so setting a delay for a signal does
 * not select that signal in a slot.
 */
#include "protocol/MrPhysiology.h"

#include "common/Context.h"

void MrPhysiology::getPhysioMode(long& s1, long& m1, long& s2, long& m2) const {
  s1 = m_slots[0].signal;
  m1 = m_slots[0].method;
  s2 = m_slots[1].signal;
  m2 = m_slots[1].method;
}

void MrPhysiology::getPhysioMode(SEQ::PhysioSignal& s1, SEQ::PhysioMethod& m1, SEQ::PhysioSignal& s2,
                                 SEQ::PhysioMethod& m2) const {
  s1 = signal(1);
  m1 = method(1);
  s2 = signal(2);
  m2 = method(2);
}

void MrPhysiology::setPhysioMode(long s1, long m1, long s2, long m2) {
  m_slots[0] = {s1, m1};
  m_slots[1] = {s2, m2};
}

// Slots are numbered from 1, so k = 2 is array entry 1.
const MrPhysiology::Slot& MrPhysiology::slot(long k) const {
  if (k != 1 && k != 2) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    return m_slots[0];
  }
  return m_slots[static_cast<size_t>(k - 1)];
}

// Reuses the check of the const version. Casting const away is well defined because this overload
// runs on a non-const object.
MrPhysiology::Slot& MrPhysiology::slot(long k) {
  return const_cast<Slot&>(static_cast<const MrPhysiology*>(this)->slot(k));
}

SEQ::PhysioSignal MrPhysiology::signal(long k) const { return static_cast<SEQ::PhysioSignal>(slot(k).signal); }
SEQ::PhysioMethod MrPhysiology::method(long k) const { return static_cast<SEQ::PhysioMethod>(slot(k).method); }

// Does not go through slot(), where a bad k falls back to slot 1: a write would then overwrite the
// first signal. The code itself is stored unchecked.
void MrPhysiology::signal(long k, long code) {
  if (k == 1 || k == 2) m_slots[static_cast<size_t>(k - 1)].signal = code;
  else mrfw::countFault(mrfw::Fault::IndexOutOfRange);
}

void MrPhysiology::method(long k, long code) {
  if (k == 1 || k == 2) m_slots[static_cast<size_t>(k - 1)].method = code;
  else mrfw::countFault(mrfw::Fault::IndexOutOfRange);
}

// Maps the sparse codes to array positions, for example 8 to 2. A sum of codes such as 2 + 4 = 6
// has no entry and gives -1. The highest index must stay below the size of m_perSignal.
int MrPhysiology::signalIndex(long s) {
  switch (s) {
  case SEQ::SIGNAL_EKG: return 0;
  case SEQ::SIGNAL_PULSE: return 1;
  case SEQ::SIGNAL_EXT: return 2;
  case SEQ::SIGNAL_RESPIRATION: return 3;
  case SEQ::SIGNAL_NONE: return 4;
  default: return -1;
  }
}

const MrPhysiology::PerSignal* MrPhysiology::perSignal(long s) const {
  const int i = signalIndex(s);
  if (i < 0) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    return nullptr;
  }
  return &m_perSignal[static_cast<size_t>(i)];
}

MrPhysiology::PerSignal* MrPhysiology::perSignal(long s) {
  return const_cast<PerSignal*>(static_cast<const MrPhysiology*>(this)->perSignal(s));
}

// A returned 0 can be a stored value or the answer to an unknown code; signalIndex() tells the two
// apart without counting a fault.
long MrPhysiology::scanWindow(long s) const { auto* p = perSignal(s); return p ? p->scanWindow_ms : 0; }
void MrPhysiology::scanWindow(long s, long v) { if (auto* p = perSignal(s)) p->scanWindow_ms = v; }
long MrPhysiology::triggerDelay(long s) const { auto* p = perSignal(s); return p ? p->triggerDelay_us : 0; }
void MrPhysiology::triggerDelay(long s, long v) { if (auto* p = perSignal(s)) p->triggerDelay_us = v; }
long MrPhysiology::triggerWindow(long s) const { auto* p = perSignal(s); return p ? p->triggerWindow_ms : 0; }
void MrPhysiology::triggerWindow(long s, long v) { if (auto* p = perSignal(s)) p->triggerWindow_ms = v; }
long MrPhysiology::arrhythmiaDetection(long s) const { auto* p = perSignal(s); return p ? p->arrhythmiaDetection : 0; }
void MrPhysiology::arrhythmiaDetection(long s, long v) { if (auto* p = perSignal(s)) p->arrhythmiaDetection = v; }
long MrPhysiology::triggerPulses(long s) const { auto* p = perSignal(s); return p ? p->triggerPulses : 0; }
void MrPhysiology::triggerPulses(long s, long v) { if (auto* p = perSignal(s)) p->triggerPulses = v; }
