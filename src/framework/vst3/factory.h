// The process-wide class registry that the factory reports from, and the
// factory's vendor record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/errors/error.h"
#include "framework/plugin/plugin.h"
#include "framework/vst3/uid.h"

namespace tessel::plugin {

// One registered class.
struct factoryClass {
  std::shared_ptr<const Plugin> plugin;
  ClassID cid;
  std::string name;
  // What the extended class records report, as the class declared it.
  std::string vendor;
  std::string version;
  std::string subCategories;
};

// Registers the classes, all or nothing: an empty list, a null plugin, an
// empty ID or two equal class IDs fail and leave the registry as it was.
// Success replaces any earlier registry.
Error RegisterClasses(const std::vector<std::shared_ptr<const Plugin>>& plugins);

// The registered classes, or null before a registration succeeded. The
// array is immutable and stays valid for the life of the process.
const std::vector<factoryClass>* factoryClasses();

// The vendor record reported by getFactoryInfo: the framework's own until a
// product with a non-empty record registers.
FactoryInfo globalFactoryInfo();
void setGlobalFactoryInfo(FactoryInfo info);

}  // namespace tessel::plugin
