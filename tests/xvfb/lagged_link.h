// A display that reaches a real X server over a slow link: a local socket
// of its own (":N") whose every byte, either way, is held back for the
// given delay before it is passed on. For measuring what a client's round
// trips cost where the server is far away.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace xvfb {

class LaggedLink {
 public:
  // Listens on a free display number and forwards each connection to the
  // server's display `server` (":N"), `oneWay` late each way. Null when the
  // socket cannot be made (`why` says why).
  static std::unique_ptr<LaggedLink> Start(const std::string& server,
                                           std::chrono::microseconds oneWay, std::string& why);
  ~LaggedLink();
  LaggedLink(const LaggedLink&) = delete;
  LaggedLink& operator=(const LaggedLink&) = delete;

  // ":M", for DISPLAY.
  const std::string& Display() const { return display_; }

 private:
  LaggedLink() = default;
  void run();

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::string path_, display_, target_;
  std::chrono::microseconds delay_{0};
  std::thread thread_;
};

}  // namespace xvfb
