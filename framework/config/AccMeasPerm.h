#pragma once
// The measurement permanents: the gradient coil's field of view and the ten nucleus types with
// their gyromagnetic ratios, from the configuration. getInstance() returns the one object by
// reference; it also answers operator->, so both getInstance().f() and getInstance()->f() work.
#include "config/MeasNucleus.h"

class AccMeasPerm {
public:
  static constexpr int kNuclei = 10;

  static AccMeasPerm& getInstance();
  AccMeasPerm* operator->() { return this; }
  const AccMeasPerm* operator->() const { return this; }

  float get_flGCFoVMax() const; // mm

  // Nucleus type i (0..9); outside the table an empty nucleus.
  MeasNucleus get_asNucleus_tType(int i) const;
  // Gyromagnetic ratio (Hz/T) of nucleus type i; outside the table 0.
  long get_asNucleus_lLarmorConstant(int i) const;

private:
  AccMeasPerm() = default;
};
