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

std::vector<ResetEntry>& resets() {
  static std::vector<ResetEntry> entries;
  return entries;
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
