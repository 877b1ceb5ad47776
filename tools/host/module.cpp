/*
 * Finds a bundle on disk, loads its shared object and reads what its factory declares. A name is
 * resolved to a bundle path by searching the standard folders, and loading takes that path through
 * validation, dlopen, symbol lookup, the module's entry function and the factory's records. The
 * resulting object owns the library handle, the entered state and the factory reference, which the
 * destructor undoes in reverse order. Because a partly loaded object is already owned while
 * loading goes on, an early error return cleans up exactly the steps that had succeeded.
 */
#include "host/module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/text.h"

namespace quarrion::host {

namespace fs = std::filesystem;

std::string HexID(const vst3::TUID& id) {
  std::string s;
  char buf[3];
  for (uint8_t b : id) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    s += buf;
  }
  return s;
}

std::vector<std::string> Vst3Folders() {
  std::vector<std::string> folders;
  // Without a home there is no user's folder to look in.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    folders.push_back((fs::path(home) / ".vst3").string());
  }
  folders.push_back("/usr/local/lib/vst3");
  folders.push_back("/usr/lib/vst3");
  return folders;
}

tessel::Result<std::string> FindInstalledBundle(std::string_view name) {
  const std::vector<std::string> folders = Vst3Folders();
  const std::string bundle = std::string(name) + ".vst3";
  std::error_code ec;
  for (const std::string& folder : folders) {
    const fs::path path = fs::path(folder) / bundle;
    // The error_code overload makes a missing or unreadable folder count as "not here", so the
    // search goes on instead of throwing.
    if (fs::is_directory(path, ec)) return path.string();
  }
  std::string places;
  for (size_t i = 0; i < folders.size(); ++i) {
    // Three folders A, B and C read as "A, B or C": nothing before the first, " or " before the
    // last, a comma otherwise.
    places += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
  }
  return tessel::Fail(tessel::Error::New("found no " + bundle + " in " + places +
                                         ": install it, or name the bundle with --bundle PATH"));
}

tessel::Result<std::unique_ptr<Module>> Module::Load(const std::string& bundle) {
  using tessel::Error;
  const std::string where = "bundle " + bundle;
  std::error_code ec;
  const fs::file_status st = fs::status(bundle, ec);
  if (!fs::exists(st)) return tessel::Fail(Error::New(where + ": no such folder"));
  if (!fs::is_directory(st)) return tessel::Fail(Error::New(where + ": not a .vst3 folder"));

  fs::path path(bundle);
  // "Foo.vst3/" has an empty filename, and its parent path is "Foo.vst3", so both spellings give
  // the same name.
  if (path.filename().empty()) path = path.parent_path();  // trailing slash
  std::string name = path.filename().string();
  // ".vst3" alone is five characters long and is refused, since it would leave an empty library
  // name.
  if (name.size() <= 5 || name.substr(name.size() - 5) != ".vst3") {
    return tessel::Fail(Error::New(where + ": a bundle folder's name ends in .vst3"));
  }
  name.resize(name.size() - 5);
  const fs::path library = path / "Contents" / vst3::kBundleArchDir / (name + ".so");
  if (!fs::is_regular_file(library, ec)) {
    return tessel::Fail(
        Error::New(where + ": missing Contents/" + vst3::kBundleArchDir + "/" + name + ".so"));
  }

  std::unique_ptr<Module> m(new Module());
  m->bundle_ = path.string();
  m->name_ = name;
  // RTLD_NOW makes unresolved symbols fail here, with a message, rather than in the middle of a
  // later call; RTLD_LOCAL keeps the plug-in's symbols from resolving references in libraries
  // loaded afterwards.
  m->handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m->handle_ == nullptr) {
    const char* why = dlerror();
    return tessel::Fail(Error::New(where + ": cannot load " + name +
                                   ".so: " + (why != nullptr ? why : "unknown reason")));
  }
  auto entry = reinterpret_cast<vst3::ModuleEntryFunc>(dlsym(m->handle_, vst3::kModuleEntryName));
  m->exit_ = reinterpret_cast<vst3::ModuleExitFunc>(dlsym(m->handle_, vst3::kModuleExitName));
  auto getFactory =
      reinterpret_cast<vst3::GetFactoryProc>(dlsym(m->handle_, vst3::kGetFactoryProcName));
  // All three exports are checked before any module code is called, and the first one missing in
  // this order is named in the error.
  for (auto [fn, symbol] : {std::pair<bool, const char*>{entry != nullptr, vst3::kModuleEntryName},
                            {m->exit_ != nullptr, vst3::kModuleExitName},
                            {getFactory != nullptr, vst3::kGetFactoryProcName}}) {
    if (!fn) return tessel::Fail(Error::New(where + ": " + name + ".so does not export " + symbol));
  }
  if (!entry(m->handle_)) return tessel::Fail(Error::New(where + ": ModuleEntry failed"));
  // Set only after the entry function succeeded, because the destructor calls the exit function on
  // the strength of this flag.
  m->entered_ = true;
  m->factory_ = getFactory();
  if (m->factory_ == nullptr) {
    return tessel::Fail(Error::New(where + ": GetPluginFactory returned no factory"));
  }

  vst3::PFactoryInfo fi{};
  if (m->factory_->vtbl->getFactoryInfo(m->factory_, &fi) != vst3::kResultOk) {
    return tessel::Fail(Error::New(where + ": the factory gives no factory information"));
  }
  m->info_ = {FromField(fi.vendor, sizeof fi.vendor), FromField(fi.url, sizeof fi.url),
              FromField(fi.email, sizeof fi.email), fi.flags};
  const int32_t count = m->factory_->vtbl->countClasses(m->factory_);
  for (int32_t i = 0; i < count; ++i) {
    vst3::PClassInfo ci{};
    // One failing class fails the whole load, so positions in classes_ stay equal to the factory's
    // class indices; moduleinfo's Describe relies on that.
    if (m->factory_->vtbl->getClassInfo(m->factory_, i, &ci) != vst3::kResultOk) {
      return tessel::Fail(
          Error::New(where + ": the factory gives no information for class " + std::to_string(i)));
    }
    m->classes_.push_back({ci.cid, ci.cardinality, FromField(ci.category, sizeof ci.category),
                           FromField(ci.name, sizeof ci.name)});
  }
  return m;
}

tessel::Result<ClassInfo> Module::AudioClass() const {
  for (const ClassInfo& c : classes_) {
    if (c.category == vst3::kAudioModuleClass) return c;
  }
  return tessel::Fail(
      tessel::Error::New("bundle " + bundle_ + ": the factory offers no audio module class"));
}

// The order matters: releasing the factory and calling the exit function both run code inside the
// library, so dlclose comes last. Pointers obtained through factory() must not be used after this.
Module::~Module() {
  if (factory_ != nullptr) factory_->vtbl->release(factory_);
  if (entered_ && exit_ != nullptr) exit_();
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace quarrion::host
