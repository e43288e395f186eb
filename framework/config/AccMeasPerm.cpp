/*
 * Answers from the system configuration on each call and keeps no values itself, so the one shared
 * instance is only an access point.
 */
#include "config/AccMeasPerm.h"

#include "config/System.h"

AccMeasPerm& AccMeasPerm::getInstance() {
  static AccMeasPerm instance;
  return instance;
}

float AccMeasPerm::get_flGCFoVMax() const { return static_cast<float>(mrfw::cfg::system().fovMax_mm); }

MeasNucleus AccMeasPerm::get_asNucleus_tType(int i) const {
  // Checked before the cast, which would turn -1 into a huge index.
  if (i < 0 || i >= kNuclei) return MeasNucleus();
  return MeasNucleus(mrfw::cfg::system().nuclei[static_cast<size_t>(i)].name);
}

long AccMeasPerm::get_asNucleus_lLarmorConstant(int i) const {
  if (i < 0 || i >= kNuclei) return 0;
  return mrfw::cfg::system().nuclei[static_cast<size_t>(i)].g;
}
