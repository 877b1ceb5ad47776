// A host's own C++ exception thrown through the module (exceptions/): each
// form, with the host's exception the first one the module sees and after
// one of the module's own, each in a fresh process; by a host on the
// system's C++ run-time and unwinder, and by one that carries its own. The
// module must catch it at its boundary; the process must not end by a signal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/run.h"

namespace {

struct Case {
  const char* host;
  const char* form;
  const char* order;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.host << " " << c.form << " " << c.order; }

class ForeignException : public ::testing::TestWithParam<Case> {};

TEST_P(ForeignException, IsCaughtAtTheModulesBoundary) {
  const Case c = GetParam();
  const toolstest::Outcome o =
      toolstest::Execute(std::string(c.host) == "shared" ? FOREIGN_EXCEPTION_HOST_PATH
                                                         : FOREIGN_EXCEPTION_STATIC_HOST_PATH,
                         {c.form, c.order});
  // 128 + 6 is SIGABRT, the run-time's end when it cannot unwind.
  EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
  RecordProperty("exit_status", o.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignException,
    ::testing::Values(Case{"shared", "vst3", "first"}, Case{"shared", "vst3", "after-own"},
                      Case{"shared", "lv2", "first"}, Case{"shared", "lv2", "after-own"},
                      Case{"static", "vst3", "first"}, Case{"static", "vst3", "after-own"},
                      Case{"static", "lv2", "first"}, Case{"static", "lv2", "after-own"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name =
          std::string(info.param.host) + "_" + info.param.form + "_" + info.param.order;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
