/*
 * Opens a sequence library and resolves either its factory or its C entry points, which stay valid
 * only while the handle is open. Each load drops the previous plug-in first, so a failed load
 * leaves nothing loaded. Callers must destroy objects that use the plug-in's code before
 * unloading.
 */
#include "PluginLoader.h"

#include "common/DriverSession.h"

#include <dlfcn.h>

#include <sys/stat.h>

namespace mrfw::tools {

namespace {

// Gives null when the library lacks the name.
template <class Fn> Fn lookup(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

PluginLoader::~PluginLoader() { unload(); }

// Clears the pointers too, since they would dangle after dlclose; a repeated call finds a null
// handle and closes nothing.
void PluginLoader::unload() {
  if (m_handle != nullptr) {
    dlclose(m_handle);
    m_handle = nullptr;
  }
  m_factory = nullptr;
  m_entries = {};
}

bool PluginLoader::load(const std::string& path, std::string& err) {
  unload();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    err = "cannot load plug-in '" + path + "': no such file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = "cannot load plug-in '" + path + "': not a file";
    return false;
  }
  // A name without a slash would be searched on the library path; the user means this file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // Discards any older error, so the text read below belongs to this dlopen.
  dlerror();
  m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    const char* why = dlerror();
    err = "cannot load plug-in '" + path + "': " + (why ? why : "unknown reason");
    return false;
  }

  // A factory wins: the C entry points are then not looked up and m_entries stays reset.
  m_factory = lookup<mrfw::SeqCreateInstanceFn>(m_handle, "fSEQCreateInstance");
  if (m_factory != nullptr) {
    return true;
  }
  m_entries.init = lookup<mrfw::SeqInitFn>(m_handle, "fSEQInit");
  m_entries.prep = lookup<mrfw::SeqPrepFn>(m_handle, "fSEQPrep");
  m_entries.check = lookup<mrfw::SeqCheckFn>(m_handle, "fSEQCheck");
  m_entries.run = lookup<mrfw::SeqRunFn>(m_handle, "fSEQRun");
  m_entries.receive = lookup<mrfw::SeqReceiveFn>(m_handle, "fSEQReceive");
  m_entries.convProt = lookup<mrfw::SeqConvProtFn>(m_handle, "fSEQConvProt");

  const std::string missing = missingEntryPoints(m_entries);
  if (!missing.empty()) {
    err = "plug-in '" + path + "' has neither fSEQCreateInstance nor the entry point(s) " + missing;
    unload();
    return false;
  }
  return true;
}

} // namespace mrfw::tools
