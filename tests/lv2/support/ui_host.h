// The tests' LV2 UI host, without suil: lilv finds the UI and its binary,
// the binary is opened with dlopen, and the host hands the UI its features
// itself (ui:parent, ui:idleInterface, ui:resize, ui:touch, urid:map and
// options with ui:scaleFactor), recording what the UI asks of it.
#pragma once

#include <lv2/data-access/data-access.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lv2/support/lilv_host.h"

namespace lv2host {

struct UIOffer {
  bool parent = true;
  // The ui:idleInterface feature; the host calls the idle interface the UI
  // gives as extension data either way.
  bool idle = true;
  bool resize = true;
  bool touch = true;
  std::optional<float> scale;
  // Also instance-access and data-access (with nothing behind them), as
  // Qtractor offers them.
  bool instanceAccess = false;
};

// What Qtractor 0.9 hands an X11 UI: ui:parent and ui:resize, urid:map,
// instance-access and data-access, but no ui:idleInterface, no ui:touch
// and no options.
UIOffer QtractorOffer();

class UIHost {
 public:
  UIHost(const World& world, uintptr_t parent, const UIOffer& offer = {});
  ~UIHost();
  UIHost(const UIHost&) = delete;
  UIHost& operator=(const UIHost&) = delete;

  bool ok() const { return handle_ != nullptr; }
  uintptr_t widget() const { return widget_; }
  // The UI's idle call (its return value).
  int Idle();
  // A control port's value from the host (ui:floatProtocol).
  void PortEvent(uint32_t port, float value);
  // The UI's ui:resize extension: the host sizes the UI; its status.
  int Resize(int width, int height);
  // The UI's options interface with a new scale factor; its status.
  uint32_t SetScale(float scale);
  // Cleans the UI up now (the destructor then does nothing).
  void Close();

  // What the UI asked of the host, in order.
  std::vector<std::pair<int, int>> resizes;
  std::vector<std::pair<uint32_t, bool>> touches;
  std::vector<std::pair<uint32_t, float>> writes;
  URIDMap map;
  Log log{map};

 private:
  void* library_ = nullptr;
  const LV2UI_Descriptor* descriptor_ = nullptr;
  LV2UI_Handle handle_ = nullptr;
  uintptr_t widget_ = 0;
  float scale_ = 1;
  LV2UI_Resize resize_{};
  LV2UI_Touch touch_{};
  std::vector<LV2_Options_Option> options_;
  LV2_Extension_Data_Feature dataAccess_{[](const char*) -> const void* { return nullptr; }};
};

}  // namespace lv2host
