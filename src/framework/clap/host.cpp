/*
 * Wraps the host's record and extension tables so that callers needn't test for null themselves.
 * Query fills the extension pointers; the other methods test their table and function before
 * calling through. Restart and callback requests go through the host record itself and so don't
 * depend on Query.
 */
#include "framework/clap/host.h"

#include <cstdio>

namespace tessel::clap {

// The cast is unchecked, so id must name the extension whose table T describes.
template <class T>
const T* HostAccess::extension(const char* id) const {
  if (host_ == nullptr || host_->get_extension == nullptr) return nullptr;
  return static_cast<const T*>(host_->get_extension(host_, id));
}

// Before this runs the extension pointers are null: logging goes to stderr, and the other
// extension calls do nothing or return false.
void HostAccess::Query() {
  log_ = extension<::clap::host_log>(::clap::kExtLog);
  params_ = extension<::clap::host_params>(::clap::kExtParams);
  state_ = extension<::clap::host_state>(::clap::kExtState);
  latency_ = extension<::clap::host_latency>(::clap::kExtLatency);
  gui_ = extension<::clap::host_gui>(::clap::kExtGUI);
  timers_ = extension<::clap::host_timer_support>(::clap::kExtTimerSupport);
  fds_ = extension<::clap::host_posix_fd_support>(::clap::kExtPosixFDSupport);
}

void HostAccess::RequestRestart() const {
  if (host_ != nullptr && host_->request_restart != nullptr) host_->request_restart(host_);
}

void HostAccess::RequestCallback() const {
  if (host_ != nullptr && host_->request_callback != nullptr) host_->request_callback(host_);
}

void HostAccess::Log(int32_t severity, const std::string& message) const {
  if (log_ != nullptr && log_->log != nullptr) {
    log_->log(host_, severity, message.c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}

void HostAccess::RescanParams(uint32_t flags) const {
  if (params_ != nullptr && params_->rescan != nullptr) params_->rescan(host_, flags);
}

void HostAccess::MarkDirty() const {
  if (state_ != nullptr && state_->mark_dirty != nullptr) state_->mark_dirty(host_);
}

void HostAccess::LatencyChanged() const {
  if (latency_ != nullptr && latency_->changed != nullptr) latency_->changed(host_);
}

void HostAccess::RequestFlush() const {
  if (params_ != nullptr && params_->request_flush != nullptr) params_->request_flush(host_);
}

// False covers both a host without the function and one that refuses; Gui treats them alike.
bool HostAccess::RequestResize(uint32_t width, uint32_t height) const {
  if (gui_ == nullptr || gui_->request_resize == nullptr) return false;
  return gui_->request_resize(host_, width, height);
}

// Both functions are required, because a timer that could be registered but not removed would go
// on after its owner.
bool HostAccess::HasTimers() const {
  return timers_ != nullptr && timers_->register_timer != nullptr &&
         timers_->unregister_timer != nullptr;
}

// The test short-circuits, so id is left untouched when the host has no timers.
bool HostAccess::RegisterTimer(uint32_t periodMs, ::clap::id* id) const {
  return HasTimers() && timers_->register_timer(host_, periodMs, id);
}

void HostAccess::UnregisterTimer(::clap::id id) const {
  if (HasTimers()) timers_->unregister_timer(host_, id);
}

// Demands the pair for the same reason as HasTimers.
bool HostAccess::HasDescriptors() const {
  return fds_ != nullptr && fds_->register_fd != nullptr && fds_->unregister_fd != nullptr;
}

bool HostAccess::RegisterDescriptor(int fd, uint32_t flags) const {
  return HasDescriptors() && fds_->register_fd(host_, fd, flags);
}

void HostAccess::UnregisterDescriptor(int fd) const {
  if (HasDescriptors()) fds_->unregister_fd(host_, fd);
}

}  // namespace tessel::clap
