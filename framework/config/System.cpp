#include "config/System.h"

#include "common/Context.h"

namespace mrfw::cfg {

System& system() {
  static System s;
  return s;
}

namespace {
const bool registered = mrfw::registerReset("config", [] { system() = System{}; });
} // namespace

} // namespace mrfw::cfg
