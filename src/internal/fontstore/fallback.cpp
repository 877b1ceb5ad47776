#include "internal/fontstore/fallback.h"

#include <ctime>
#include <iostream>
#include <string>

#include "internal/fontstore/shared.h"

namespace tessel::fontstore {

namespace {

// One line through the process's standard logger: local date and time, then
// the text ("2026/12/30 10:04:05 text").
void logLine(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "";
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  }
  std::string line = stamp;
  line += text;
  line += '\n';
  // One write, so that lines of other threads do not interleave with it.
  std::clog.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::clog.flush();
}

}  // namespace

void Fallback(std::string_view product) {
  Shared& s = shared();
  {
    std::lock_guard lock(s.mu);
    if (!s.warned.emplace(product).second) return;
  }
  logLine(std::string(product) + ": built without the tessel_fonts tag; " +
          "captions use the Liberation Sans fallback (see FONTS.md)");
}

}  // namespace tessel::fontstore
