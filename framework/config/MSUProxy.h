#pragma once
// Proxy of the magnet supervision unit: the nominal field of the configuration (T).
#include "config/System.h"

class MSUProxy {
public:
  MSUProxy() = default;
  static double getNominalB0() { return mrfw::cfg::system().b0_T; }
};
