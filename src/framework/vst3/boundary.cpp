#include "framework/vst3/boundary.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessel::plugin {

namespace {
[[gnu::noinline]] std::string stackTrace() {
  void* frames[64];
  int n = backtrace(frames, 64);
  std::string out;
  char** names = backtrace_symbols(frames, n);
  // Frames 0 and 1 are stackTrace and logPanic.
  for (int i = 2; i < n; ++i) {
    if (!out.empty()) out += '\n';
    if (names != nullptr) {
      out += names[i];
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", frames[i]);
      out += buf;
    }
  }
  std::free(names);
  return out;
}
}  // namespace

std::string currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const Error& e) {
    return e.Message();
  } catch (...) {
    return "unknown exception";
  }
}

void logPanic(std::string_view entryPoint, std::string_view what) {
  std::string line = "tessel: panic in ";
  line += entryPoint;
  line += ": ";
  line += what;
  line += '\n';
  line += stackTrace();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tessel::plugin
