// A plug-in's editor as an LV2 X11 UI.
//
// The UI may live apart from the DSP (no instance access): it keeps a
// processor of its own as the editor's view of the controls. Port events
// from the host set its values; the editor's edits set them too and go out
// through the host's write function, framed by ui:touch. The editor gets
// the same context as in any other format: its timers run from the host's
// idle calls, its resize requests go to ui:resize, and ui:scaleFactor from
// the host's options reaches a scalable editor.
//
// Every call here is on the host's UI thread.
#pragma once

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/errors/error.h"
#include "framework/lv2/features.h"
#include "framework/lv2/ports.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/editor_parameters.h"
#include "framework/plugin/plugin.h"

namespace tessel::lv2 {

class UI final : public plugin::EditorEditSink {
 public:
  // Needs ui:parent (the host's window) alone; uses ui:resize, ui:touch,
  // and the options' ui:scaleFactor (with urid:map) when offered. The idle
  // calls come through extension data, whether or not the host also lists
  // ui:idleInterface among its features (Qtractor calls them without).
  static Result<std::unique_ptr<UI>> Create(const plugin::Plugin& plugin,
                                            LV2UI_Write_Function write, LV2UI_Controller controller,
                                            const HostFeatures& features);
  ~UI() override;
  UI(const UI&) = delete;
  UI& operator=(const UI&) = delete;

  // The editor's X window inside the host's (0 if it could not be told).
  uintptr_t Widget() const { return widget_; }

  // A control port's new value (ui:floatProtocol: format 0, one float).
  void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
  // Runs the editor's timers, at whatever rate the host calls it; 1 once
  // the editor is gone (its window was destroyed), else 0.
  int Idle();
  // The host asks for a size (ui:resize as extension data); 0 when taken.
  int HostResize(int width, int height);
  // The options interface's set: ui:scaleFactor.
  uint32_t SetOptions(const LV2_Options_Option* options);

  // The editor's edits (EditorEditSink).
  Error BeginEdit(uint32_t id) override;
  Error PerformEdit(uint32_t id, double normalized) override;
  Error EndEdit(uint32_t id) override;

 private:
  UI() = default;
  Error requestResize(plugin::EditorSize size);
  Result<plugin::StopTimer> startTimer(std::chrono::nanoseconds interval,
                                       std::function<void()> tick);

  std::unique_ptr<plugin::Processor> processor_;
  plugin::ControllerParameterProcessor* changed_ = nullptr;
  PortLayout layout_;
  LV2UI_Write_Function write_ = nullptr;
  LV2UI_Controller controller_ = nullptr;
  LV2UI_Resize hostResize_{};
  LV2UI_Touch touch_{};
  LV2_URID_Map* map_ = nullptr;
  HostLog log_;
  std::string name_;
  uintptr_t parent_ = 0;
  uintptr_t widget_ = 0;

  struct timer {
    uint64_t id = 0;
    std::shared_ptr<std::function<void()>> tick;
  };
  std::vector<timer> timers_;
  uint64_t nextTimer_ = 1;
  bool attached_ = false;
  bool hadTimer_ = false;

  // Last: goes first, while everything it may call back into still lives.
  std::unique_ptr<plugin::EditorView> view_;
};

}  // namespace tessel::lv2
