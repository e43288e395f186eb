/*
 * Holds one numeric limit as four values of type T, stored exactly as they are given.
 */
#pragma once
// A numeric limit: minimum, maximum, increment and default.
#include "limits/ParControl.h"

template <class T> class ParLim : public ParControl {
public:
  ParLim() = default;
  // Fills the values without calling mrfw_declare(), so a limit built this way still reads as
  // undeclared, unlike after set().
  ParLim(T min, T max, T inc, T def) : m_Min(min), m_Max(max), m_Inc(inc), m_Def(def) {}

  T getMin() const { return m_Min; }
  T getMax() const { return m_Max; }
  T getInc() const { return m_Inc; }
  T getDef() const { return m_Def; }
  void setMin(T v) { m_Min = v; }
  void setMax(T v) { m_Max = v; }
  void setInc(T v) { m_Inc = v; }
  void setDef(T v) { m_Def = v; }

  void set(T min, T max, T inc, T def) {
    m_Min = min;
    m_Max = max;
    m_Inc = inc;
    m_Def = def;
    mrfw_declare();
  }

private:
  T m_Min{};
  T m_Max{};
  T m_Inc{};
  T m_Def{};
};
