#pragma once
// Physiology section: two slots {signal, method} (slot 1 the first, slot 2 the second), per signal
// (ECG 2, pulse 4, external 8, respiration 16, and 1 = none so that queries for "no signal" are
// valid) scan window (ms), trigger delay (us), trigger window (ms: the spread of heart periods
// accepted around the scan window), arrhythmia detection (code) and trigger pulses, and the number
// of cardiac phases. Another signal code is counted as mrfw::Fault::IndexOutOfRange: it reads 0 and
// writes nothing.
#include "common/SEQEnums.h"

#include <array>

class MrPhysiology {
public:
  void getPhysioMode(long& signal1, long& method1, long& signal2, long& method2) const;
  void getPhysioMode(SEQ::PhysioSignal& signal1, SEQ::PhysioMethod& method1,
                     SEQ::PhysioSignal& signal2, SEQ::PhysioMethod& method2) const;
  void setPhysioMode(long signal1, long method1, long signal2 = SEQ::SIGNAL_NONE,
                     long method2 = SEQ::METHOD_NONE);

  // Slot k (1 or 2); another k is counted and reads slot 1.
  SEQ::PhysioSignal signal(long k) const;
  SEQ::PhysioMethod method(long k) const;
  void signal(long k, long code);
  void method(long k, long code);

  long scanWindow(long signal) const; // ms
  void scanWindow(long signal, long ms);
  long triggerDelay(long signal) const; // us
  void triggerDelay(long signal, long us);
  long triggerWindow(long signal) const; // ms
  void triggerWindow(long signal, long ms);
  // Arrhythmia detection code: 1 none, 2 or 4 on.
  long arrhythmiaDetection(long signal) const;
  void arrhythmiaDetection(long signal, long code);
  // Trigger pulses per trigger (1 = every pulse triggers).
  long triggerPulses(long signal) const;
  void triggerPulses(long signal, long n);

  long phases() const { return m_phases; }
  void phases(long n) { m_phases = n; }

  // Index 0..4 of a signal code with per-signal values (2, 4, 8, 16 and 1 = none), else -1.
  static int signalIndex(long signal);

  bool operator==(const MrPhysiology&) const = default;

private:
  struct Slot {
    long signal = SEQ::SIGNAL_NONE;
    long method = SEQ::METHOD_NONE;
    bool operator==(const Slot&) const = default;
  };
  struct PerSignal {
    long scanWindow_ms = 1000;
    long triggerDelay_us = 0;
    long triggerWindow_ms = 5;
    long arrhythmiaDetection = 1;
    long triggerPulses = 1;
    bool operator==(const PerSignal&) const = default;
  };
  const Slot& slot(long k) const;
  Slot& slot(long k);
  const PerSignal* perSignal(long signal) const;
  PerSignal* perSignal(long signal);

  std::array<Slot, 2> m_slots{};
  std::array<PerSignal, 5> m_perSignal{};
  long m_phases = 1;
};
