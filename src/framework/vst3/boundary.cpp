/*
 * Names the exception a boundary template has caught and reports it on stderr.
 */
#include "framework/vst3/boundary.h"

#include <cstdio>
#include <string>

#include "framework/vst3/stack_trace.h"

namespace tessel::plugin {

std::string currentExceptionText() {
  try {
    // Rethrows the exception being handled to learn its type; outside a catch block this would
    // terminate the process.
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
  line += StackTrace(1);  // from logPanic's caller on
  line += '\n';
  // One call for the whole text, so concurrent panics don't interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tessel::plugin
