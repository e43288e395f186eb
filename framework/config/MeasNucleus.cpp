#include "config/MeasNucleus.h"

#include "config/System.h"

double MeasNucleus::getLarmorConstHz() const {
  for (const auto& n : mrfw::cfg::system().nuclei)
    if (n.name == m_acName) return static_cast<double>(n.g);
  return 0.0;
}
