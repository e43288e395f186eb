/*
 * Looks up variables in an overlay map first and falls back to the process environment, which is
 * itself left unchanged.
 */
#include "os/Env.h"

#include "common/Context.h"

#include <cstdlib>
#include <map>

namespace mrfw::os {
namespace {

// name -> value; an empty optional hides the process variable.
std::map<std::string, std::optional<std::string>>& overlay() {
  static std::map<std::string, std::optional<std::string>> o;
  return o;
}

const bool s_registered = registerReset("os.env", [] { overlay().clear(); });

} // namespace

const char* getEnv(const char* pszName) {
  if (!pszName) return nullptr;
  auto it = overlay().find(pszName);
  // The pointer refers to the overlay's own string, so changing or clearing that entry can
  // invalidate it.
  if (it != overlay().end()) return it->second ? it->second->c_str() : nullptr;
  return std::getenv(pszName);
}

void setEnv(const std::string& name, const std::string& value) { overlay()[name] = value; }

void unsetEnv(const std::string& name) { overlay()[name] = std::nullopt; }

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
  auto it = overlay().find(m_name);
  // A hidden variable also counts as an entry; m_hadOverlay tells it apart from having no entry.
  if (it != overlay().end()) {
    m_hadOverlay = true;
    m_previous = it->second;
  }
  overlay()[m_name] = std::move(value);
}

ScopedEnv::~ScopedEnv() {
  if (m_hadOverlay) {
    overlay()[m_name] = m_previous;
  } else {
    // Erasing makes the process variable visible again, whereas storing nullopt would hide it.
    overlay().erase(m_name);
  }
}

} // namespace mrfw::os
