// The host of one instance as the room uses it: the host record and the host
// extensions it offers, looked up once in the instance's init. Any of them
// may be missing, and so may any function of one; each call below checks
// and does nothing (or answers false) without it.
#pragma once

#include <cstdint>
#include <string>

#include "clap/clap.h"

namespace tessel::clap {

class HostAccess {
 public:
  explicit HostAccess(const ::clap::host* host) : host_(host) {}

  // Main thread, from the instance's init (never from create_plugin).
  void Query();

  const ::clap::host* Host() const { return host_; }

  // Thread-safe calls.
  void RequestRestart() const;
  void RequestCallback() const;
  // Writes "<message>" to the host's log, or to stderr without one.
  void Log(int32_t severity, const std::string& message) const;

  // Main thread.
  void RescanParams(uint32_t flags) const;
  void MarkDirty() const;
  void LatencyChanged() const;  // only inside activate
  bool HasState() const { return state_ != nullptr && state_->mark_dirty != nullptr; }
  // Thread-safe, but not the audio thread.
  void RequestFlush() const;

  // The editor's host side (main thread unless noted).
  bool RequestResize(uint32_t width, uint32_t height) const;  // thread-safe
  bool HasTimers() const;
  bool RegisterTimer(uint32_t periodMs, ::clap::id* id) const;
  void UnregisterTimer(::clap::id id) const;
  bool HasDescriptors() const;
  bool RegisterDescriptor(int fd, uint32_t flags) const;
  void UnregisterDescriptor(int fd) const;

 private:
  template <class T>
  const T* extension(const char* id) const;

  const ::clap::host* host_;
  const ::clap::host_log* log_ = nullptr;
  const ::clap::host_params* params_ = nullptr;
  const ::clap::host_state* state_ = nullptr;
  const ::clap::host_latency* latency_ = nullptr;
  const ::clap::host_gui* gui_ = nullptr;
  const ::clap::host_timer_support* timers_ = nullptr;
  const ::clap::host_posix_fd_support* fds_ = nullptr;
};

}  // namespace tessel::clap
