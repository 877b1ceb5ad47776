/*
 * Runs Xvfb processes for tests and talks to them over xcb. Server::Start() forks, executes the
 * program found on PATH and reads the display number from a pipe that the child holds as
 * descriptor 3; the Server then owns the process until Kill() or the destructor reaps it. Shared()
 * keeps one server for the whole process and sets DISPLAY, which is how a Client built without a
 * name, such as the fixture's, finds it. The window and input helpers finish with Sync(), so the
 * server has handled their requests when they return.
 */
#include "xvfb/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace xvfb {
namespace {

// The Xvfb program found on PATH, or "".
std::string FindXvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/a:/b", start runs 0, 3, 6 and stops beyond the length of 5; the <= lets an empty last
  // entry be tried too.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

using EventPtr = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;

}  // namespace

bool Installed() { return !FindXvfb().empty(); }

std::unique_ptr<Server> Server::Start(const std::vector<std::string>& args, std::string& why) {
  const std::string program = FindXvfb();
  if (program.empty()) {
    why = "Xvfb is not installed";
    return nullptr;
  }
  int fds[2];
  // Close-on-exec keeps both ends out of the executed program, which gets only the copy made as
  // descriptor 3.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  // Everything the child needs is prepared before fork.
  std::vector<std::string> argv_s = {program, "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
  bool screen = false;
  for (const auto& a : args) screen = screen || a == "-screen";
  // The default screen is added only when the caller names none.
  if (!screen) argv_s.insert(argv_s.end(), {"-screen", "0", "1280x1024x24"});
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_s, which must not change from here until execv.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    // The server must not outlive a test program that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent id
    // reveals that.
    if (getppid() != parent) _exit(127);
    dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, whose read then sees the pipe close.
    _exit(127);
  }
  // While the parent held this write end, a child's death would never show as end of file below.
  close(fds[1]);
  std::unique_ptr<Server> server(new Server);
  // From here the Server owns the child, so a null return below also stops and reaps it.
  server->pid_ = pid;

  // The server writes its display number once it accepts connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    // Worked out anew each round, so interruptions and partial reads cannot stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      why = "Xvfb did not announce a display within 20 s";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "Xvfb exited before announcing a display";
      break;
    }
    number.append(buf, static_cast<size_t>(n));
    // The number may arrive in pieces, such as "1" and then "2\n"; only the newline shows that it
    // is whole.
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  const size_t nl = number.find('\n');
  if (nl == std::string::npos || nl == 0) return nullptr;  // destructor stops it
  server->display_ = ":" + number.substr(0, nl);
  return server;
}

void Server::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // The reaped id may be reused by the system; -1 turns a later Kill() and the destructor into
  // no-ops.
  pid_ = -1;
}

Server::~Server() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {  // up to 2 s, then force it
    pid_t r = waitpid(pid_, &status, WNOHANG);
    // 0 means the server is still running. An error other than EINTR means there is no child left
    // to wait for.
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      return;
    }
    usleep(10000);
  }
  Kill();
}

Server* Shared(std::string* why) {
  static std::string reason;
  // Initialised once, on the first call. A failed start is remembered as well: later calls return
  // null with the same reason and do not try again.
  static std::unique_ptr<Server> server = [] {
    auto s = Server::Start({}, reason);
    if (s) setenv("DISPLAY", s->Display().c_str(), 1);
    return s;
  }();
  if (!server && why) *why = reason;
  return server.get();
}

Client::Client(const char* display) {
  int screen_number = 0;
  conn_ = xcb_connect(display, &screen_number);
  // screen_ stays null here, so callers must check ok() before using root() or the window helpers.
  if (xcb_connection_has_error(conn_)) return;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  // xcb_connect takes the screen number from the display name: ":5.1" moves one screen on.
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  screen_ = it.data;
}

Client::~Client() {
  if (conn_) xcb_disconnect(conn_);
}

xcb_window_t Client::CreateHostWindow(uint16_t width, uint16_t height, uint32_t events,
                                      uint8_t depth) {
  xcb_window_t w = xcb_generate_id(conn_);
  if (depth == 0 || depth == screen_->root_depth) {
    // The values must stand in the order of their mask bits, lowest first, not in the order the
    // mask is written.
    uint32_t values[] = {screen_->white_pixel, events};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root(), 10, 10, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  } else {
    xcb_visualid_t visual = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && !visual) visual = v.data->visual_id;
    }
    // The screen has no TrueColor visual of this depth; nothing has been created yet.
    if (!visual) return 0;
    xcb_colormap_t cmap = xcb_generate_id(conn_);
    xcb_create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, cmap, root(), visual);
    // With a depth unlike the root's, the border and colormap cannot be inherited: leaving them
    // out makes the server refuse the window with a Match error.
    uint32_t values[] = {0, 0, events, cmap};
    xcb_create_window(
        conn_, depth, w, root(), 10, 10, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
  }
  xcb_map_window(conn_, w);
  Sync();
  return w;
}

xcb_window_t Client::FirstChild(xcb_window_t parent) {
  auto* r = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr);
  if (!r) return 0;
  // The server lists children from the bottom of the stack up, so this is the lowest one.
  xcb_window_t child = xcb_query_tree_children_length(r) ? xcb_query_tree_children(r)[0] : 0;
  free(r);
  return child;
}

// The server writes its output to every client in one go before it reads
// more requests, so once the second round trip is answered, what the first
// one made the server send any other client is in that client's socket.
void Client::Sync() {
  for (int i = 0; i < 2; ++i)
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

std::unique_ptr<xcb_generic_event_t, void (*)(void*)> Client::WaitEvent(uint8_t type, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Requests still in xcb's buffer could not cause the event being waited for.
  xcb_flush(conn_);
  while (true) {
    // Empty xcb's own queue before polling: events it has already read no longer make the socket
    // readable.
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
      if ((ev->response_type & 0x7F) == type) return EventPtr(ev, free);
      free(ev);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(conn_)) return EventPtr(nullptr, free);
    pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

std::vector<std::unique_ptr<xcb_generic_event_t, void (*)(void*)>> Client::DrainEvents() {
  Sync();
  std::vector<EventPtr> out;
  while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) out.emplace_back(ev, free);
  return out;
}

std::vector<uint32_t> Client::GetImage(xcb_window_t window, uint16_t width, uint16_t height) {
  std::vector<uint32_t> pixels;
  auto* r = xcb_get_image_reply(
      conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u),
      nullptr);
  if (!r) return pixels;
  const uint8_t* data = xcb_get_image_data(r);
  const int len = xcb_get_image_data_length(r);
  // Counts on 4 bytes a pixel: a 50 x 40 window gives 8000 bytes, so 2000 words. A failed request
  // has already returned an empty vector.
  pixels.resize(static_cast<size_t>(len) / 4);
  std::memcpy(pixels.data(), data, pixels.size() * 4);
  free(r);
  return pixels;
}

void Client::MovePointer(int16_t x, int16_t y) {
  // For motion, a detail of 0 means that x and y are absolute, not an offset.
  xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), x, y, 0);
  Sync();
}

// Acts wherever the pointer is, so move it first. A press without its release leaves the button
// down for later tests on the same server.
void Client::Button(uint8_t button, bool press) {
  xcb_test_fake_input(conn_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button,
                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void Client::Key(uint8_t keycode, bool press) {
  xcb_test_fake_input(conn_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  Sync();
}

uint8_t Client::KeycodeFor(uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  const uint8_t min = setup->min_keycode, max = setup->max_keycode;
  auto* r = xcb_get_keyboard_mapping_reply(
      conn_, xcb_get_keyboard_mapping(conn_, min, static_cast<uint8_t>(max - min + 1)), nullptr);
  if (!r) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  uint8_t found = 0;
  // code is an int because max can be 255, where a uint8_t would wrap to 0 and never end the loop.
  // Each keycode has a row of keysyms_per_keycode entries: with min 8 and 7 a row, code 38 starts
  // at index 210.
  for (int code = min; code <= max && !found; ++code)
    if (syms[(code - min) * r->keysyms_per_keycode] == keysym) found = static_cast<uint8_t>(code);
  free(r);
  return found;
}

void XvfbTest::SetUp() {
  // A missing program skips the test, but one that is found and does not start fails it.
  if (!Installed()) GTEST_SKIP() << "Xvfb is not installed";
  std::string why;
  ASSERT_NE(Shared(&why), nullptr) << "start Xvfb: " << why;
  host = std::make_unique<Client>();
  ASSERT_TRUE(host->ok()) << "connect to " << Shared()->Display();
}

void XvfbTest::TearDown() { host.reset(); }

}  // namespace xvfb
