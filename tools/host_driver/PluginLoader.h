#pragma once
// Loads a sequence plug-in (dlopen with RTLD_NOW | RTLD_LOCAL) and resolves its entry points: the
// factory fSEQCreateInstance of a class-style sequence, or the C entry points fSEQInit, fSEQPrep,
// fSEQCheck and fSEQRun with the optional fSEQReceive and fSEQConvProt.
#include "seqif/EntryPoints.h"

#include <string>

namespace mrfw::tools {

class PluginLoader {
public:
  PluginLoader() = default;
  ~PluginLoader(); // unloads the plug-in
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  // Loads the plug-in; false with a message naming the path and the problem.
  bool load(const std::string& path, std::string& err);
  void unload();

  mrfw::SeqCreateInstanceFn factory() const { return m_factory; }
  const mrfw::SeqEntryPoints& entries() const { return m_entries; }

private:
  void* m_handle = nullptr;
  mrfw::SeqCreateInstanceFn m_factory = nullptr;
  mrfw::SeqEntryPoints m_entries;
};

} // namespace mrfw::tools
