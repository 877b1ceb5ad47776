// What a plug-in class declares about itself, and the record of its maker.
#pragma once

#include <memory>
#include <string>

#include "framework/errors/error.h"
#include "framework/plugin/processor.h"

namespace tessel::plugin {

struct Info {
  // Stable reverse-domain identifier, e.g. "com.maker.product". Hosts keep
  // what each format derives from it (a class ID, a URI) in their projects:
  // never change it once released.
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Vendor;
  std::string Category;
  // For hosts that show more than the name: one sentence saying what the
  // plug-in does, and the URI of its licence
  // ("http://opensource.org/licenses/mit"). Either may be empty.
  std::string Description;
  std::string License;

  // "plugin ID cannot be empty".
  Error ValidateUID() const;
};

// One plug-in class.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual Info GetInfo() const = 0;
  // A new processor for one instance; null when none can be made.
  virtual std::unique_ptr<Processor> CreateProcessor() const = 0;
};

// The maker of a collection of plug-in classes, as hosts show it.
struct FactoryInfo {
  std::string Vendor;
  std::string URL;
  std::string Email;

  bool empty() const { return Vendor.empty() && URL.empty() && Email.empty(); }
};

}  // namespace tessel::plugin
