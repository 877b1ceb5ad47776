// A shared object whose load-time constructor takes its time, as a library
// with heavy initialisation does (a plug-in scanned by the host, a driver):
// the loader holds its lock all the while. The test that loads it says how,
// through the environment:
//   SLOW_CONSTRUCTOR_READY  a descriptor the constructor writes one byte to
//                           when it starts
//   SLOW_CONSTRUCTOR_GO     a descriptor it waits on (until readable) before
//                           it returns; without one it just waits
//   SLOW_CONSTRUCTOR_MS     the longest it waits, in milliseconds
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int number(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

[[gnu::constructor]] void slowConstructor() {
  const int ready = number("SLOW_CONSTRUCTOR_READY", -1);
  const int go = number("SLOW_CONSTRUCTOR_GO", -1);
  const int ms = number("SLOW_CONSTRUCTOR_MS", 0);
  if (ready >= 0) {
    const char byte = 1;
    (void)!write(ready, &byte, 1);
  }
  pollfd p{go, POLLIN, 0};
  poll(&p, go >= 0 ? 1 : 0, ms);
}

}  // namespace
