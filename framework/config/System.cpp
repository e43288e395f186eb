#include "config/System.h"

#include "common/Context.h"

#include <cstdio>

namespace mrfw::cfg {

System& system() {
  static System s;
  return s;
}

std::vector<ExternalPulse> toneFamilies() {
  std::vector<ExternalPulse> v;
  auto add = [&v](int iStart, int iEnd) {
    char name[32];
    std::snprintf(name, sizeof name, "sf20_tone.b3_24_r%02d%02d", iStart, iEnd);
    ExternalPulse p;
    p.familyName = name;
    p.bwt = 2.4;
    p.asym = -1.0;
    p.rampStart = iStart / 10.0;
    p.rampEnd = iEnd / 10.0;
    v.push_back(p);
  };
  for (int i = 2; i <= 9; ++i) {
    add(i, 10);
    add(10, i);
  }
  add(10, 10);
  return v;
}

namespace {
const bool registered = mrfw::registerReset("config", [] { system() = System{}; });
} // namespace

} // namespace mrfw::cfg
