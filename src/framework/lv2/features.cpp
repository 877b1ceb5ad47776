#include "framework/lv2/features.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessel::lv2 {

HostFeatures::HostFeatures(const LV2_Feature* const* features) : features_(features) {
  map_ = static_cast<LV2_URID_Map*>(Data(LV2_URID__map));
  log_ = static_cast<LV2_Log_Log*>(Data(LV2_LOG__log));
  options_ = static_cast<const LV2_Options_Option*>(Data(LV2_OPTIONS__options));
  if (map_ != nullptr && map_->map == nullptr) map_ = nullptr;
  if (log_ != nullptr && log_->printf == nullptr) log_ = nullptr;
}

bool HostFeatures::Has(const char* uri) const {
  if (features_ == nullptr) return false;
  for (const LV2_Feature* const* f = features_; *f != nullptr; ++f) {
    if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return true;
  }
  return false;
}

void* HostFeatures::Data(const char* uri) const {
  if (features_ == nullptr) return nullptr;
  for (const LV2_Feature* const* f = features_; *f != nullptr; ++f) {
    if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  }
  return nullptr;
}

namespace {

// The option's value as a double when its type is one of the atom number
// types and its size matches.
std::optional<double> number(LV2_URID_Map* map, const LV2_Options_Option& o, bool integer) {
  const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
  const LV2_URID longType = map->map(map->handle, LV2_ATOM__Long);
  const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
  const LV2_URID doubleType = map->map(map->handle, LV2_ATOM__Double);
  if (o.value == nullptr) return std::nullopt;
  if (o.type == intType && o.size == sizeof(int32_t)) return *static_cast<const int32_t*>(o.value);
  if (o.type == longType && o.size == sizeof(int64_t))
    return static_cast<double>(*static_cast<const int64_t*>(o.value));
  if (integer) return std::nullopt;
  if (o.type == floatType && o.size == sizeof(float)) return *static_cast<const float*>(o.value);
  if (o.type == doubleType && o.size == sizeof(double)) return *static_cast<const double*>(o.value);
  return std::nullopt;
}

std::optional<double> find(LV2_URID_Map* map, const LV2_Options_Option* options, const char* key,
                           bool integer) {
  if (map == nullptr || options == nullptr) return std::nullopt;
  const LV2_URID k = map->map(map->handle, key);
  // Hosts end the array with a zeroed entry; a sane cap guards a host that
  // forgets.
  for (int i = 0; i < 256 && options[i].key != 0; ++i) {
    if (options[i].key != k || options[i].context != LV2_OPTIONS_INSTANCE) continue;
    std::optional<double> v = number(map, options[i], integer);
    if (v && std::isfinite(*v)) return v;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> HostFeatures::IntOption(const char* key) const {
  std::optional<double> v = find(map_, options_, key, true);
  if (!v) return std::nullopt;
  return static_cast<int64_t>(*v);
}

std::optional<double> HostFeatures::FloatOption(const char* key) const {
  return find(map_, options_, key, false);
}

std::optional<double> FloatOption(LV2_URID_Map* map, const LV2_Options_Option* options,
                                  const char* key) {
  return find(map, options, key, false);
}

void HostLog::Error(const std::string& who, const std::string& message) const {
  if (log != nullptr && map != nullptr) {
    // Often called from a handler of a host exception: a map or log that
    // throws again must not take that exception back out through the host's
    // C call, so the line goes to stderr then.
    try {
      const LV2_URID error = map->map(map->handle, LV2_LOG__Error);
      log->printf(log->handle, error, "%s: %s\n", who.c_str(), message.c_str());
      return;
    } catch (...) {
    }
  }
  std::fprintf(stderr, "%s: %s\n", who.c_str(), message.c_str());
}

}  // namespace tessel::lv2
