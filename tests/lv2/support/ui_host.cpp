/*
 * Opens the plug-in's UI binary directly and plays the host to it. The constructor finds the
 * binary and URI through lilv, loads the library, picks the descriptor, builds the feature array
 * from the offer and instantiates the UI; a step that fails leaves handle_ null, which ok()
 * reports. The UI's callbacks append to resizes, touches and writes, while Idle, PortEvent, Resize
 * and SetScale call into the UI and need an open handle. The UI's cleanup has to run before its
 * library is closed.
 */
#include "lv2/support/ui_host.h"

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>

#include <cstring>

namespace lv2host {

namespace {

// The UI's binary and URI as lilv reads them from the bundle.
std::pair<std::string, std::string> findUI(const World& world) {
  LilvUIs* uis = lilv_plugin_get_uis(world.Plugin());
  std::pair<std::string, std::string> out;
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    // With several UIs the last one wins; with none both strings stay empty. The path is copied
    // into the pair before lilv's string is freed.
    out = {path, lilv_node_as_uri(lilv_ui_get_uri(ui))};
    lilv_free(path);
  }
  lilv_uis_free(uis);
  return out;
}

}  // namespace

UIOffer QtractorOffer() {
  UIOffer o;
  o.idle = false;
  o.touch = false;
  o.instanceAccess = true;
  return o;
}

UIHost::UIHost(const World& world, uintptr_t parent, const UIOffer& offer) {
  const auto [binary, uri] = findUI(world);
  library_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) return;
  auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library_, "lv2ui_descriptor"));
  if (entry == nullptr) return;
  // Descriptors are asked for by rising index until one has the wanted URI; a null answer marks
  // the end of the list and leaves descriptor_ null.
  for (uint32_t i = 0; (descriptor_ = entry(i)) != nullptr; ++i)
    if (uri == descriptor_->URI) break;
  if (descriptor_ == nullptr) return;

  resize_ = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
               static_cast<UIHost*>(h)->resizes.emplace_back(w, hgt);
               return 0;
             }};
  touch_ = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
              static_cast<UIHost*>(h)->touches.emplace_back(port, grabbed);
            }};
  if (offer.scale) scale_ = *offer.scale;
  options_.push_back({LV2_OPTIONS_INSTANCE, 0, map.Map(LV2_UI__scaleFactor), sizeof(float),
                      map.Map(LV2_ATOM__Float), &scale_});
  options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

  std::vector<LV2_Feature> features;
  features.push_back({LV2_URID__map, map.feature()});
  features.push_back({LV2_LOG__log, log.feature()});
  if (offer.parent) features.push_back({LV2_UI__parent, reinterpret_cast<void*>(parent)});
  if (offer.idle) features.push_back({LV2_UI__idleInterface, nullptr});
  if (offer.resize) features.push_back({LV2_UI__resize, &resize_});
  if (offer.touch) features.push_back({LV2_UI__touch, &touch_});
  if (offer.scale) features.push_back({LV2_OPTIONS__options, options_.data()});
  if (offer.instanceAccess) {
    features.push_back({LV2_INSTANCE_ACCESS_URI, nullptr});
    features.push_back({LV2_DATA_ACCESS_URI, &dataAccess_});
  }
  std::vector<const LV2_Feature*> pointers;
  // Pointers are taken once the list is complete, because growth of the vector could move the
  // features.
  for (const LV2_Feature& f : features) pointers.push_back(&f);
  pointers.push_back(nullptr);

  LV2UI_Widget widget = nullptr;
  handle_ = descriptor_->instantiate(
      descriptor_, kPluginURI, "",
      [](LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        // Format 0 means a plain float port value; writes in other formats are not recorded.
        if (format == 0 && size == sizeof(float)) {
          float v;
          std::memcpy(&v, buffer, sizeof v);
          static_cast<UIHost*>(c)->writes.emplace_back(port, v);
        }
      },
      this, &widget, pointers.data());
  widget_ = reinterpret_cast<uintptr_t>(widget);
}

UIHost::~UIHost() {
  Close();
  if (library_ != nullptr) dlclose(library_);
}

void UIHost::Close() {
  if (handle_ != nullptr) descriptor_->cleanup(handle_);
  // Clearing the handle makes a second Close, such as the destructor's, do nothing.
  handle_ = nullptr;
}

int UIHost::Idle() {
  auto* idle =
      static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
  return idle->idle(handle_);
}

void UIHost::PortEvent(uint32_t port, float value) {
  descriptor_->port_event(handle_, port, sizeof value, 0, &value);
}

int UIHost::Resize(int width, int height) {
  auto* r = static_cast<const LV2UI_Resize*>(descriptor_->extension_data(LV2_UI__resize));
  return r->ui_resize(handle_, width, height);
}

uint32_t UIHost::SetScale(float scale) {
  auto* o = static_cast<const LV2_Options_Interface*>(
      descriptor_->extension_data(LV2_OPTIONS__interface));
  // The option points at this local, so the pointer is good only until set returns.
  float v = scale;
  const LV2_Options_Option opts[] = {{LV2_OPTIONS_INSTANCE, 0, map.Map(LV2_UI__scaleFactor),
                                      sizeof(float), map.Map(LV2_ATOM__Float), &v},
                                     {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  return o->set(handle_, opts);
}

}  // namespace lv2host
