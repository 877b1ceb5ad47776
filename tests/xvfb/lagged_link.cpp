/*
 * Relays X connections through a second Unix socket and holds the bytes back for a fixed time in
 * both directions. Start() takes a free display number from 700 to 799 and fills in the object
 * before it starts the thread, because run() reads those fields without a lock. That thread alone
 * handles the connections: it accepts them, queues what it reads with a due time, and writes out
 * what is due. The destructor wakes it through the stop pipe and joins it before closing the
 * descriptors it polls.
 */
#include "xvfb/lagged_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace xvfb {
namespace {

using Clock = std::chrono::steady_clock;

int connectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Bytes read from one side, due on the other at a time.
struct chunk {
  Clock::time_point due;
  std::vector<char> bytes;
};

struct pipeEnd {
  int from = -1, to = -1;
  // In read order. Every chunk gets the same delay, so the front is the first due and the only one
  // to check.
  std::deque<chunk> held;
  bool open = true;
};

}  // namespace

std::unique_ptr<LaggedLink> LaggedLink::Start(const std::string& server,
                                              std::chrono::microseconds oneWay, std::string& why) {
  std::unique_ptr<LaggedLink> l(new LaggedLink);
  l->delay_ = oneWay;
  // Expects a leading colon: ":5" becomes "/tmp/.X11-unix/X5".
  l->target_ = "/tmp/.X11-unix/X" + server.substr(1);
  mkdir("/tmp/.X11-unix", 01777);
  for (int n = 700; n < 800 && l->listener_ < 0; ++n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    // bind refuses a path that already exists, so a number in use just moves the loop on to the
    // next.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 8) == 0) {
      l->listener_ = fd;
      l->path_ = path;
      // Appended: g++ 12 warns falsely (-Wrestrict) about ":" + std::string.
      l->display_ = std::string(":").append(std::to_string(n));
    } else {
      close(fd);
    }
  }
  if (l->listener_ < 0) {
    why = "no free display socket";
    return nullptr;
  }
  if (pipe2(l->stopPipe_, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  l->thread_ = std::thread([p = l.get()] { p->run(); });
  return l;
}

LaggedLink::~LaggedLink() {
  if (stopPipe_[1] >= 0) {
    const char c = 0;
    (void)write(stopPipe_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  for (int fd : stopPipe_)
    if (fd >= 0) close(fd);
  if (!path_.empty()) unlink(path_.c_str());
}

void LaggedLink::run() {
  std::vector<pipeEnd> ends;  // two per connection: to the server, back
  while (true) {
    std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    // poll skips a negative descriptor, so a finished end keeps its slot and the later entries do
    // not shift.
    for (const pipeEnd& e : ends) fds.push_back({e.open ? e.from : -1, POLLIN, 0});
    int timeout = 100;
    const auto now = Clock::now();
    for (const pipeEnd& e : ends)
      if (!e.held.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(e.held.front().due - now);
        // The cast drops the fraction: 2.4 ms left gives 2, and the added 1 makes poll wake after
        // the due time instead of just before it.
        timeout = std::max(0, std::min(timeout, static_cast<int>(left.count()) + 1));
      }
    poll(fds.data(), fds.size(), timeout);
    if (fds[0].revents) {
      // Each socket is the `from` of one end and the `to` of its partner, so this closes both
      // exactly once.
      for (const pipeEnd& e : ends) close(e.from);
      return;
    }
    if (fds[1].revents & POLLIN) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? connectTo(target_) : -1;
      if (server >= 0) {
        ends.push_back({client, server, {}, true});
        ends.push_back({server, client, {}, true});
      } else if (client >= 0) {
        close(client);
      }
    }
    for (size_t i = 0; i < ends.size(); ++i) {
      if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = read(ends[i].from, buf, sizeof buf);
      if (n <= 0) {
        // Only reading stops; chunks already held are still delivered.
        ends[i].open = false;
        continue;
      }
      ends[i].held.push_back({Clock::now() + delay_, std::vector<char>(buf, buf + n)});
    }
    const auto t = Clock::now();
    for (pipeEnd& e : ends)
      while (!e.held.empty() && e.held.front().due <= t) {
        const std::vector<char>& b = e.held.front().bytes;
        size_t off = 0;
        while (off < b.size()) {
          const ssize_t w = write(e.to, b.data() + off, b.size() - off);
          if (w <= 0) break;
          off += static_cast<size_t>(w);
        }
        e.held.pop_front();
      }
  }
}

}  // namespace xvfb
