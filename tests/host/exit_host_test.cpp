// A host that releases the plug-in from its exit handlers (exit/exit_host.cpp),
// run as a program of its own: from a static object's destructor after main
// returns, from an atexit handler, and after ModuleExit, each with the
// editor open on a private Xvfb and with a view never attached; and the LV2
// form (exit/lv2_exit_host.cpp) from a static object and an atexit handler.
// By then the module's static objects are destroyed; the program must exit
// with 0. The C library fills freed memory with a pattern meanwhile, so that
// a read of something the module freed at exit shows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

#include "xvfb/xvfb.h"

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs a host program; its standard output and error are collected.
Outcome RunHost(const char* path, const std::string& when, const std::string& view = "") {
  Outcome o;
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return o;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFd[1], STDOUT_FILENO);
    dup2(pipeFd[1], STDERR_FILENO);
    close(pipeFd[0]);
    close(pipeFd[1]);
    setenv("GLIBC_TUNABLES", "glibc.malloc.perturb=170", 1);
    if (view.empty())
      execl(path, path, when.c_str(), static_cast<char*>(nullptr));
    else
      execl(path, path, when.c_str(), view.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFd[1]);
  char buf[4096];
  for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    o.err.append(buf, static_cast<size_t>(n));
  }
  close(pipeFd[0]);
  while (waitpid(pid, &o.status, 0) < 0 && errno == EINTR) {
  }
  return o;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

struct Case {
  const char* when;
  const char* view;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.when << " " << c.view; }

class ExitHost : public ::testing::TestWithParam<Case> {};

TEST_P(ExitHost, ReleasesThePlugInAfterTheModulesStaticObjectsAreGone) {
  const Case c = GetParam();
  if (std::string(c.view) == "attached") {
    if (!xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    std::string why;
    ASSERT_NE(xvfb::Shared(&why), nullptr) << "start Xvfb: " << why;
  }
  const Outcome o = RunHost(EXIT_HOST_PATH, c.when, c.view);
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << Describe(o.status) << "\n"
                                                                 << o.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitHost,
                         ::testing::Values(Case{"static", "attached"}, Case{"static", "unattached"},
                                           Case{"atexit", "attached"}, Case{"atexit", "unattached"},
                                           Case{"module-exit", "attached"},
                                           Case{"module-exit", "unattached"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.when) + "_" + info.param.view;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

class LV2ExitHost : public ::testing::TestWithParam<const char*> {};

TEST_P(LV2ExitHost, ReleasesThePlugInAfterTheModulesStaticObjectsAreGone) {
  const Outcome o = RunHost(LV2_EXIT_HOST_PATH, GetParam());
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << Describe(o.status) << "\n"
                                                                 << o.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, LV2ExitHost, ::testing::Values("static", "atexit"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
