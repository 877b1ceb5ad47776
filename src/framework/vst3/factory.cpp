#include "framework/vst3/factory.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "framework/format/format.h"

namespace tessel::plugin {

namespace {

constinit std::atomic<const std::vector<factoryClass>*> classes{nullptr};

// Registries are published rarely (once at module load); replaced ones are
// kept so that a reader holding an old array never sees it freed.
struct published {
  std::mutex mu;
  std::vector<std::unique_ptr<const std::vector<factoryClass>>> arrays;
  FactoryInfo info{"Tessel", "https://tessel-audio.org", "contact@tessel-audio.org"};
};

// Never destroyed: a host may still create instances or read the factory
// from its exit handlers, after the module's static destructors have run.
published& state() {
  static published& p = *new published;
  return p;
}

}  // namespace

Error RegisterClasses(const std::vector<std::shared_ptr<const Plugin>>& plugins) {
  if (plugins.empty()) return Error::New("register classes: at least one plugin is required");
  auto rows = std::make_unique<std::vector<factoryClass>>();
  for (size_t i = 0; i < plugins.size(); ++i) {
    const std::string at = "register class " + std::to_string(i);
    if (!plugins[i]) return Error::New(at + ": plugin is nil");
    Info info = plugins[i]->GetInfo();
    if (Error err = info.ValidateUID()) return Wrap(at, err);
    ClassID uid = generateDeterministicUID(info.ID);
    for (const factoryClass& row : *rows) {
      if (row.cid == uid) return Error::New(at + ": duplicate class ID for " + format::Quote(info.ID));
    }
    rows->push_back({plugins[i], uid, info.Name, info.Vendor, info.Version, info.Category});
  }
  published& p = state();
  std::lock_guard lock(p.mu);
  classes.store(rows.get());
  p.arrays.push_back(std::move(rows));
  return Error();
}

const std::vector<factoryClass>* factoryClasses() { return classes.load(); }

FactoryInfo globalFactoryInfo() {
  published& p = state();
  std::lock_guard lock(p.mu);
  return p.info;
}

void setGlobalFactoryInfo(FactoryInfo info) {
  published& p = state();
  std::lock_guard lock(p.mu);
  p.info = std::move(info);
}

}  // namespace tessel::plugin
