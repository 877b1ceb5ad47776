// An instance's editor as a CLAP embedded X11 GUI. Every call is on the
// host's main thread.
//
// The editor's timers tick from the host's timer-support, and its X
// connection is watched through posix-fd-support. A host that offers no
// timers gets them all the same: a helper thread asks the host for a main
// thread callback (request_callback, which any thread may call) once per
// period, and on_main_thread runs the timers that are due. Without
// posix-fd-support the editor's own ticks read its input.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clap/clap.h"
#include "framework/errors/error.h"
#include "framework/plugin/editor.h"

namespace tessel::clap {

class Instance;

class Gui {
 public:
  explicit Gui(Instance& instance) : in_(instance) {}
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  bool IsAPISupported(const char* api, bool floating) const;
  bool PreferredAPI(const char** api, bool* floating) const;
  bool Create(const char* api, bool floating);
  void Destroy();
  bool SetScale(double scale);
  bool Size(uint32_t* width, uint32_t* height) const;
  bool CanResize() const;
  bool ResizeHints(::clap::gui_resize_hints* hints) const;
  bool AdjustSize(uint32_t* width, uint32_t* height) const;
  bool SetSize(uint32_t width, uint32_t height);
  bool SetParent(const ::clap::window* window);
  bool Show();
  bool Hide();

  void OnTimer(::clap::id id);
  void OnFD(int fd, uint32_t flags);
  void OnMainThread();

 private:
  Error requestResize(plugin::EditorSize size);
  Result<plugin::StopTimer> startTimer(std::chrono::nanoseconds interval,
                                       std::function<void()> tick);
  Result<plugin::StopTimer> watch(int fd, std::function<void()> ready);
  void stopHelper();

  Instance& in_;
  plugin::EditorSize size_{};
  bool attached_ = false;
  bool attaching_ = false;
  bool visible_ = false;

  struct timer {
    uint64_t key = 0;
    ::clap::id hostID = ::clap::kInvalidID;  // invalid: a helper-thread timer
    std::chrono::nanoseconds interval{};
    std::chrono::steady_clock::time_point due{};
    std::shared_ptr<std::function<void()>> tick;
  };
  std::vector<timer> timers_;
  struct watched {
    uint64_t key = 0;
    int fd = -1;
    std::shared_ptr<std::function<void()>> ready;
  };
  std::vector<watched> fds_;
  uint64_t nextKey_ = 1;
  // Set while the object lives: stop functions the editor keeps past its
  // GUI do nothing once it is gone.
  std::shared_ptr<Gui*> self_ = std::make_shared<Gui*>(this);

  // The helper thread of a host without timers.
  std::thread helper_;
  std::mutex helperMu_;
  std::condition_variable helperWake_;
  bool helperStop_ = false;
  std::chrono::nanoseconds helperPeriod_{};

  // Last: goes first.
  std::unique_ptr<plugin::EditorView> view_;
};

}  // namespace tessel::clap
