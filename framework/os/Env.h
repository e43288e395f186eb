#pragma once
// The process environment. getEnv reads a variable (null when unset); setEnv/unsetEnv lay an
// overlay over the process environment that getEnv sees first (the drivers' --env uses it), and
// ScopedEnv sets or removes one variable for a test and restores it at the end of the scope.
// resetForTest clears the overlay.
#include <optional>
#include <string>

namespace mrfw::os {

const char* getEnv(const char* pszName);
void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);

class ScopedEnv {
public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name;
  bool m_hadOverlay = false;
  std::optional<std::string> m_previous;
};

} // namespace mrfw::os
