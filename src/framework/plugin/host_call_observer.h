// Hands traced host calls to a processor that observes them (HostCall and
// HostCallObserver are declared with the other capabilities in processor.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/plugin/processor.h"

namespace tessel::plugin {

// No-op without an observer; allocation-free, so process may trace too.
inline void traceHostCall(HostCallObserver* observer, std::string_view method, int64_t a = 0,
                          int64_t b = 0, int64_t c = 0, double f = 0) {
  if (observer == nullptr) return;
  HostCall call;
  call.Method = method;
  call.Int[0] = a;
  call.Int[1] = b;
  call.Int[2] = c;
  call.Float = f;
  observer->ObserveHostCall(call);
}

}  // namespace tessel::plugin
