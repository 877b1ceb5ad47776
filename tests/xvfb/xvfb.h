// A private X server for tests: Xvfb started on a free display number
// (-displayfd), DISPLAY pointed at it, stopped when the test program exits.
// Tests that need a server derive from XvfbTest (or call xvfb::Shared()) and
// are skipped, with the reason, only where Xvfb is not installed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xvfb {

// One running Xvfb. The destructor stops it and waits for it.
class Server {
 public:
  // Starts Xvfb with the given extra arguments (screen, extensions). On
  // failure returns null and says why in `why`.
  static std::unique_ptr<Server> Start(const std::vector<std::string>& args, std::string& why);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // ":N"
  const std::string& Display() const { return display_; }
  // Ends the server at once (for tests of a server that goes away).
  void Kill();
  // The server's process (for counting its client connections).
  pid_t Pid() const { return pid_; }

 private:
  Server() = default;
  pid_t pid_ = -1;
  std::string display_;
};

// True when an Xvfb program is on the PATH.
bool Installed();

// The process's shared server, started on first use with a 24-bit screen;
// DISPLAY is set to it. Null when it could not be started (`why` says why).
Server* Shared(std::string* why = nullptr);

// A test client connection with the helpers a host-side test needs.
class Client {
 public:
  // Connects to `display` (null: DISPLAY).
  explicit Client(const char* display = nullptr);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  xcb_connection_t* conn() const { return conn_; }
  const xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  bool ok() const { return conn_ && !xcb_connection_has_error(conn_); }

  // A mapped top-level window like a host's editor frame, selecting
  // `events` on it. With depth 32 it uses a 32-bit TrueColor visual and a
  // colormap of its own.
  xcb_window_t CreateHostWindow(uint16_t width, uint16_t height, uint32_t events = 0,
                                uint8_t depth = 0);
  // The first child of `parent`, or 0.
  xcb_window_t FirstChild(xcb_window_t parent);
  // Round trips: everything sent so far has been processed, and whatever
  // events it made for other clients have reached their sockets.
  void Sync();
  // Waits up to `ms` milliseconds for an event matching `type` (the send
  // flag stripped) on this connection; the others are dropped. Null on time-out.
  std::unique_ptr<xcb_generic_event_t, void (*)(void*)> WaitEvent(uint8_t type, int ms = 2000);
  // Every event that has arrived by a round trip from now, in order.
  std::vector<std::unique_ptr<xcb_generic_event_t, void (*)(void*)>> DrainEvents();

  // Rows of `window` as 32-bit ZPixmap words (depth 24 or 32 windows).
  std::vector<uint32_t> GetImage(xcb_window_t window, uint16_t width, uint16_t height);

  // Input through the XTEST extension, in root coordinates; each call syncs.
  void MovePointer(int16_t x, int16_t y);
  void Button(uint8_t button, bool press);
  void Key(uint8_t keycode, bool press);
  // A keycode whose first keysym is `keysym`, or 0.
  uint8_t KeycodeFor(uint32_t keysym);

 private:
  xcb_connection_t* conn_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
};

// Base fixture: the shared server is running and DISPLAY names it; `host`
// is a client connection to it.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<Client> host;
};

}  // namespace xvfb
