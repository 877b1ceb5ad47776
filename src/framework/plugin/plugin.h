// What a plug-in class declares about itself, and the factory's vendor record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/errors/error.h"
#include "framework/plugin/processor.h"

namespace tessel::plugin {

using ClassID = std::array<uint8_t, 16>;

// The 16-byte class ID of a plug-in ID string: its MD5 digest marked as a
// version 4, RFC 4122 variant UUID. Hosts store it in projects, so the same
// ID string must always give the same bytes.
ClassID generateDeterministicUID(std::string_view id);

struct Info {
  std::string ID;  // stable reverse-domain identifier, e.g. "com.maker.product"
  std::string Name;
  std::string Version;
  std::string Vendor;
  std::string Category;

  // "plugin ID cannot be empty".
  Error ValidateUID() const;
  ClassID UID() const { return generateDeterministicUID(ID); }
};

// One plug-in class.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual Info GetInfo() const = 0;
  // A new processor for one instance; null when none can be made.
  virtual std::unique_ptr<Processor> CreateProcessor() const = 0;
};

// The factory's vendor record.
struct FactoryInfo {
  std::string Vendor;
  std::string URL;
  std::string Email;

  bool empty() const { return Vendor.empty() && URL.empty() && Email.empty(); }
};

}  // namespace tessel::plugin
