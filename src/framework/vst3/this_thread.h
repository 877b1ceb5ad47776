// The calling thread as a number that is never 0 and costs no system call
// (audio thread included).
#pragma once

#include <pthread.h>

#include <cstdint>

namespace tessel::plugin {

inline uintptr_t thisThread() { return static_cast<uintptr_t>(pthread_self()); }

}  // namespace tessel::plugin
