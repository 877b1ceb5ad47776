// Loads a built module the way a Linux host does: dlopen the bundle's shared
// object, resolve its entry points, dlclose on destruction.
#pragma once

#include <expected>
#include <string>

#include "support/ref.h"
#include "vst3/module.h"

namespace testhost {

class Module {
 public:
  // dlopen(path, RTLD_NOW | RTLD_LOCAL). Fails with the loader's message; a
  // missing entry point is not a load failure (see the accessors).
  static std::expected<Module, std::string> Load(const std::string& path);

  Module(Module&& o) noexcept;
  Module& operator=(Module&& o) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // Balances any Enter() still open with ModuleExit, then dlclose.
  ~Module();

  void* Handle() const { return handle_; }
  // Any exported symbol, or null.
  void* Symbol(const char* name) const;

  // The resolved entry points; null when the module does not export them.
  vst3::GetFactoryProc GetPluginFactory() const { return getFactory_; }
  vst3::ModuleEntryFunc ModuleEntry() const { return entry_; }
  vst3::ModuleExitFunc ModuleExit() const { return exit_; }
  vst3::TesselGetFactoryProc TesselGetPluginFactory() const { return tesselGetFactory_; }
  vst3::TesselModuleEntryFunc TesselModuleEntry() const { return tesselEntry_; }
  vst3::TesselModuleExitFunc TesselModuleExit() const { return tesselExit_; }

  // ModuleEntry(handle), as a host calls it right after loading.
  bool Enter();
  // ModuleExit(), as a host calls it right before unloading.
  bool Exit();
  // GetPluginFactory(); the result owns the reference it hands out.
  Ref<vst3::IPluginFactory> Factory() const;

 private:
  Module() = default;
  void Close();

  void* handle_ = nullptr;
  int openEntries_ = 0;
  vst3::GetFactoryProc getFactory_ = nullptr;
  vst3::ModuleEntryFunc entry_ = nullptr;
  vst3::ModuleExitFunc exit_ = nullptr;
  vst3::TesselGetFactoryProc tesselGetFactory_ = nullptr;
  vst3::TesselModuleEntryFunc tesselEntry_ = nullptr;
  vst3::TesselModuleExitFunc tesselExit_ = nullptr;
};

// The shared object of the module built with these tests (the compile
// definition QUARRION_MODULE_PATH that quarrion_host_test sets), or "".
inline std::string BuiltModulePath() {
#ifdef QUARRION_MODULE_PATH
  return QUARRION_MODULE_PATH;
#else
  return {};
#endif
}

}  // namespace testhost
