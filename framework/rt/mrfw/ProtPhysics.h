#pragma once
// Physical quantities of a protocol used by the real-time events.
#include "config/MeasNucleus.h"
#include "config/System.h"
#include "protocol/MrProt.h"

namespace mrfw::rt {

// Gyromagnetic ratio (Hz/T) of the protocol's first transmit nucleus.
inline double larmorConst(const MrProt& prot) {
  return MeasNucleus(prot.txSpec().nucleusInfoArray()[0].nucleus()).getLarmorConstHz();
}

// Reference amplitude (V): peak voltage of a 1000 us rectangular 180 degree pulse. The protocol's
// value when set, else the configuration's.
inline double referenceAmplitude(const MrProt& prot) {
  const double u = prot.txSpec().referenceAmplitude();
  return u > 0.0 ? u : mrfw::cfg::system().rf.refAmpl_V;
}

} // namespace mrfw::rt
