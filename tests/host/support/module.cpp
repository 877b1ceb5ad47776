#include "support/module.h"

#include <dlfcn.h>

#include <utility>

namespace testhost {
namespace {

template <class F>
F Resolve(void* handle, const char* name) {
  return reinterpret_cast<F>(dlsym(handle, name));
}

}  // namespace

std::expected<Module, std::string> Module::Load(const std::string& path) {
  if (path.empty()) return std::unexpected<std::string>("no module path given");
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return std::unexpected<std::string>("dlopen " + path + ": " + (why != nullptr ? why : "?"));
  }
  Module m;
  m.handle_ = handle;
  m.getFactory_ = Resolve<vst3::GetFactoryProc>(handle, vst3::kGetFactoryProcName);
  m.entry_ = Resolve<vst3::ModuleEntryFunc>(handle, vst3::kModuleEntryName);
  m.exit_ = Resolve<vst3::ModuleExitFunc>(handle, vst3::kModuleExitName);
  m.tesselGetFactory_ =
      Resolve<vst3::TesselGetFactoryProc>(handle, vst3::kTesselGetFactoryProcName);
  m.tesselEntry_ = Resolve<vst3::TesselModuleEntryFunc>(handle, vst3::kTesselModuleEntryName);
  m.tesselExit_ = Resolve<vst3::TesselModuleExitFunc>(handle, vst3::kTesselModuleExitName);
  return m;
}

Module::Module(Module&& o) noexcept { *this = std::move(o); }

Module& Module::operator=(Module&& o) noexcept {
  if (this != &o) {
    Close();
    handle_ = std::exchange(o.handle_, nullptr);
    openEntries_ = std::exchange(o.openEntries_, 0);
    getFactory_ = std::exchange(o.getFactory_, nullptr);
    entry_ = std::exchange(o.entry_, nullptr);
    exit_ = std::exchange(o.exit_, nullptr);
    tesselGetFactory_ = std::exchange(o.tesselGetFactory_, nullptr);
    tesselEntry_ = std::exchange(o.tesselEntry_, nullptr);
    tesselExit_ = std::exchange(o.tesselExit_, nullptr);
  }
  return *this;
}

Module::~Module() { Close(); }

void Module::Close() {
  if (handle_ == nullptr) return;
  while (openEntries_ > 0 && exit_ != nullptr) {
    exit_();
    --openEntries_;
  }
  dlclose(handle_);
  handle_ = nullptr;
}

void* Module::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

bool Module::Enter() {
  if (entry_ == nullptr) return false;
  const bool ok = entry_(handle_);
  if (ok) ++openEntries_;
  return ok;
}

bool Module::Exit() {
  if (exit_ == nullptr) return false;
  if (openEntries_ > 0) --openEntries_;
  return exit_();
}

Ref<vst3::IPluginFactory> Module::Factory() const {
  return Ref<vst3::IPluginFactory>::Adopt(getFactory_ != nullptr ? getFactory_() : nullptr);
}

}  // namespace testhost
