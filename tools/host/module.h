// A VST 3 bundle loaded the way a host loads it: dlopen of the bundle's
// shared object, ModuleEntry, GetPluginFactory, and the factory's records.
// Nothing of the module is linked; everything goes through its exports.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"
#include "vst3/vst3.h"

namespace quarrion::host {

struct FactoryInfo {
  std::string vendor;
  std::string url;
  std::string email;
  int32_t flags = 0;
};

struct ClassInfo {
  vst3::TUID cid{};
  int32_t cardinality = 0;
  std::string category;
  std::string name;
};

// 32 upper-case hexadecimal digits of the bytes in memory order.
std::string HexID(const vst3::TUID& id);

// The folders where hosts look for VST 3 bundles, in the order they are
// searched: the user's ~/.vst3, then /usr/local/lib/vst3 and /usr/lib/vst3
// for every user (install.sh --system, the Debian package).
std::vector<std::string> Vst3Folders();

// NAME.vst3 in the first of Vst3Folders() that holds it; when none does, an
// error that names the folders and --bundle.
tessel::Result<std::string> FindInstalledBundle(std::string_view name);

class Module {
 public:
  // Loads NAME.vst3 (a folder) through NAME.vst3/Contents/x86_64-linux/NAME.so.
  static tessel::Result<std::unique_ptr<Module>> Load(const std::string& bundle);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& bundle() const { return bundle_; }
  const std::string& name() const { return name_; }
  // The factory; the module keeps the reference the host was given.
  vst3::IPluginFactory* factory() const { return factory_; }
  const FactoryInfo& factoryInfo() const { return info_; }
  const std::vector<ClassInfo>& classes() const { return classes_; }
  // The first class of category "Audio Module Class", or an error.
  tessel::Result<ClassInfo> AudioClass() const;

 private:
  Module() = default;
  std::string bundle_;
  std::string name_;
  void* handle_ = nullptr;
  vst3::ModuleExitFunc exit_ = nullptr;
  bool entered_ = false;
  vst3::IPluginFactory* factory_ = nullptr;
  FactoryInfo info_;
  std::vector<ClassInfo> classes_;
};

}  // namespace quarrion::host
