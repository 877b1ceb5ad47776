// The exception boundary of every framework entry point: nothing thrown
// inside the framework may reach the host. A caught exception is logged as
// "tessel: panic in <entry point>: <exception>\n<stack trace>\n" and the entry
// point answers its fallback value.
//
// Every entry point has the same shape:
//
//   tresult FwAudioSetProcessing(Handle handle, TBool state) {
//     return withInstance("FwAudioSetProcessing", handle, kResultFalse, kResultFalse,
//                         [&](componentWrapper& w) {
//                           return toResult(w.component()->SetProcessing(state != 0));
//                         });
//   }
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "framework/errors/error.h"
#include "framework/vst3/registry.h"

namespace tessel::plugin {

// Writes the panic line with a stack trace of the calling thread to stderr.
void logPanic(std::string_view entryPoint, std::string_view what);
// The text of the exception being handled ("%v" of the panic value).
std::string currentExceptionText();

// Runs body(); on an exception logs it and returns `fallback`.
template <typename R, typename F>
R recoverPanicResult(const char* entryPoint, R fallback, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    try {
      logPanic(entryPoint, currentExceptionText());
    } catch (...) {
    }
    return fallback;
  }
}

// The same for entry points that answer nothing.
template <typename F>
void recoverPanic(const char* entryPoint, F&& body) noexcept {
  try {
    body();
  } catch (...) {
    try {
      logPanic(entryPoint, currentExceptionText());
    } catch (...) {
    }
  }
}

// Boundary plus instance lookup: `missing` for an unknown or released
// handle, `panicked` after a caught exception, else body(wrapper).
template <typename R, typename F>
R withInstance(const char* entryPoint, Handle handle, R missing, R panicked, F&& body) noexcept {
  return recoverPanicResult<R>(entryPoint, panicked, [&]() -> R {
    std::shared_ptr<componentWrapper> w = lookupComponent(handle);
    if (!w) return missing;
    return body(*w);
  });
}

// The same for entry points that answer nothing.
template <typename F>
void withInstance(const char* entryPoint, Handle handle, F&& body) noexcept {
  recoverPanic(entryPoint, [&] {
    std::shared_ptr<componentWrapper> w = lookupComponent(handle);
    if (w) body(*w);
  });
}

// Errors are not distinguished at the host boundary.
inline int32_t toResult(const Error& err) { return err ? 1 /*kResultFalse*/ : 0 /*kResultOk*/; }

}  // namespace tessel::plugin
