// Manager: the framework's state stream. It saves the values of a parameter
// registry, plus an optional custom block written by the plug-in, and loads
// them back all-or-nothing: no parameter value changes unless the whole
// stream has been read and checked.
//
// Layout (little-endian): "TESSEL", version u32 (2; 1 and 2 load), count
// i32, count x {id u32, normalized f64}, custom marker u32 (0 none), then in
// version 2 the custom length u64 and the payload; in version 1 the payload
// runs to the end of the stream.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/errors/error.h"
#include "framework/param/registry.h"
#include "framework/state/io.h"

namespace tessel::state {

const Error& ErrNilRegistry();         // "state manager requires a parameter registry"
const Error& ErrInvalidFormat();       // "invalid state format"
const Error& ErrUnsupportedVersion();  // "unsupported state version"
// "state contains custom data but no custom load function is registered":
// the parameter values have been applied all the same.
const Error& ErrNoCustomLoader();

inline constexpr size_t magicHeaderSize = 6;
inline constexpr uint32_t FormatVersion = 2;
inline constexpr uint32_t customStateFramedVersion = 2;
inline constexpr uint64_t maxCustomStateSize = 64ull << 20;

using CustomSaveFunc = std::function<Error(Writer&)>;
using CustomLoadFunc = std::function<Error(Reader&)>;

class Manager {
 public:
  explicit Manager(param::Registry* registry) : registry(registry) {}

  void SetCustomSaveFunc(CustomSaveFunc f) { customSave = std::move(f); }
  void SetCustomLoadFunc(CustomLoadFunc f) { customLoad = std::move(f); }

  // Main thread; values are read one atomic load at a time.
  Error Save(Writer& w) const;
  // Main thread; values are stored at the end, one atomic store each.
  Error Load(Reader& r) const;

 private:
  struct pendingValue {
    param::Parameter* param;
    double value;
  };

  Error saveCustom(Writer& w) const;
  Result<std::vector<pendingValue>> decodeParams(Reader& r, int32_t count) const;
  Error loadCustom(Reader& r, uint32_t version) const;

  param::Registry* registry;
  CustomSaveFunc customSave;
  CustomLoadFunc customLoad;
};

inline Manager NewManager(param::Registry* registry) { return Manager(registry); }

}  // namespace tessel::state
