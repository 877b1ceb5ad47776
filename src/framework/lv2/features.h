// What an LV2 host offers at instantiate (plug-in and UI alike): the feature
// array read once into the few features this room uses. Nothing here is
// required; each use checks for its feature.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <optional>
#include <string>

namespace tessel::lv2 {

// The host's log:log (with the urid:map it needs), kept past instantiate:
// feature data lives as long as the instance, the feature array does not.
struct HostLog {
  LV2_URID_Map* map = nullptr;
  LV2_Log_Log* log = nullptr;
  // Writes "<who>: <message>" to log:log as an error, or to stderr without
  // one.
  void Error(const std::string& who, const std::string& message) const;
};

// Read during instantiate only.
class HostFeatures {
 public:
  // A null array counts as an empty one.
  explicit HostFeatures(const LV2_Feature* const* features);

  // The data of the feature with this URI; null when absent (or offered
  // with null data).
  void* Data(const char* uri) const;
  // The feature is in the array, whatever its data.
  bool Has(const char* uri) const;

  LV2_URID_Map* Map() const { return map_; }
  // An option of the host's options array with an atom:Int (or atom:Long)
  // value; nothing without urid:map, options, that key or a usable value.
  std::optional<int64_t> IntOption(const char* key) const;
  // The same for atom:Float (or atom:Double) values.
  std::optional<double> FloatOption(const char* key) const;

  HostLog Log() const { return {map_, log_}; }
  void LogError(const std::string& who, const std::string& message) const {
    Log().Error(who, message);
  }

 private:
  const LV2_Feature* const* features_ = nullptr;
  LV2_URID_Map* map_ = nullptr;
  LV2_Log_Log* log_ = nullptr;
  const LV2_Options_Option* options_ = nullptr;
};

// The first instance option of a zero-terminated options array with this key
// and a number value (atom:Float, Double, Int or Long); nothing without a
// map or such an option.
std::optional<double> FloatOption(LV2_URID_Map* map, const LV2_Options_Option* options,
                                  const char* key);

}  // namespace tessel::lv2
