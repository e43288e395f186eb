#pragma once
// MeasCounter: which measurement a time query is about: 0 the first measurement, 1 each following
// one (which also waits for the repetition delay). Converts to and from long, so callers pass 0.
class MeasCounter {
public:
  constexpr MeasCounter(long lCounter = 0) : m_lCounter(lCounter) {}
  constexpr operator long() const { return m_lCounter; }
  constexpr bool isFirst() const { return m_lCounter < 1; }

private:
  long m_lCounter;
};
