/*
 * Starts a child program, gathers what it writes and turns its end into one exit code, over two
 * pipes or over a pseudo-terminal. Both ways build the argument array before forking, read until
 * the child's output ends and only then reap the child, so a full pipe can't leave both sides
 * waiting. TempDir gives a test a folder that lasts as long as the object.
 */
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace toolstest {

namespace {

// The pointers borrow from `program` and `args`, which must outlive the result; execv needs the
// closing null.
std::vector<char*> argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> v{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported as shells do: SIGTERM, 15, gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

namespace {

Outcome execute(const std::string& program, const std::vector<std::string>& args, int signal,
                const std::function<bool()>& ready) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<char*> v = argv(program, args);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    execv(program.c_str(), v.data());
    // Reached only if execv fails; _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  // While the parent held a write end, the reads below would never see the end of output.
  close(out[1]);
  close(err[1]);
  if (signal != 0) {
    // Until it is ready or has ended (waitid leaves it to be reaped below).
    for (int ms = 0; ms < 60000 && !ready(); ++ms) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        break;
      usleep(1000);
    }
    // The child has not been reaped yet, so its pid can't have passed to another process even if
    // it has ended.
    kill(pid, signal);
  }
  Outcome r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, so a finished stream stays quiet while the other is
      // drained.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  r.exitCode = waitFor(pid);
  return r;
}

}  // namespace

Outcome Execute(const std::string& program, const std::vector<std::string>& args) {
  return execute(program, args, 0, nullptr);
}

Outcome ExecuteAndSignal(const std::string& program, const std::vector<std::string>& args,
                         int signal, const std::function<bool()>& ready) {
  return execute(program, args, signal, ready);
}

Outcome ExecuteOnTerminal(const std::string& program, const std::vector<std::string>& args) {
  int master = -1;
  std::vector<char*> v = argv(program, args);
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) {
    execv(program.c_str(), v.data());
    _exit(127);
  }
  Outcome r;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    r.out.append(buf, static_cast<size_t>(n));
  }
  close(master);
  r.exitCode = waitFor(pid);
  return r;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quarrion-tools-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports failure without throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace toolstest
