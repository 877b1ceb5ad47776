// The test program's C allocation functions, replaced: malloc, calloc,
// realloc, free, aligned_alloc, posix_memalign, memalign, valloc and
// pvalloc. They count every call made while counting is armed, a free as
// much as an allocation, and keep the size of the live heap. Every operator
// new ends in malloc, the built module's own copy of the C++ run-time
// included, and a loaded module's calls bind to them, so its allocations
// reach them too. Link q_alloccount into a test program to use them (a
// program can replace them only once).
#pragma once

namespace alloccount {

// Which allocations an armed counter counts: those of the thread that armed
// it, or those of every thread.
enum class Scope { thisThread, everyThread };

// Starts counting with `scope`; Disarm() stops. Counts add up across arms.
void Arm(Scope scope);
void Disarm();
// Calls counted since the last Reset() (a free of null is none), and a
// fresh start.
long Counted();
void Reset();
// Bytes held by live allocations of every thread (malloc_usable_size).
long long LiveBytes();
// The next `count` allocations of the calling thread fail (return null), as
// when memory runs out, armed or not.
void FailNext(int count);

}  // namespace alloccount
