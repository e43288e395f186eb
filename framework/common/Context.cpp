#include "common/Context.h"

#include <array>
#include <cassert>
#include <string>
#include <utility>
#include <vector>

namespace mrfw {
namespace {

struct ResetEntry {
  std::string name;
  std::function<void()> fn;
};

// Never destroyed: a plug-in unloaded before the process ends may have registered an entry whose
// code is gone by the time static destructors run.
std::vector<ResetEntry>& resets() {
  static auto* entries = new std::vector<ResetEntry>;
  return *entries;
}

std::array<int64_t, static_cast<size_t>(Fault::Count_)>& faults() {
  static std::array<int64_t, static_cast<size_t>(Fault::Count_)> counts{};
  return counts;
}

} // namespace

bool registerReset(const char* name, std::function<void()> reset) {
  resets().push_back({name, std::move(reset)});
  return true;
}

void resetForTest() {
  faults().fill(0);
  for (auto& entry : resets()) entry.fn();
}

void countFault(Fault f) { ++faults()[static_cast<size_t>(f)]; }

int64_t faultCount(Fault f) { return faults()[static_cast<size_t>(f)]; }

} // namespace mrfw
