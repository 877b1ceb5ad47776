// The test program's global allocation functions, replaced: they count the
// allocations made while counting is armed, and keep the size of the live
// heap. The built module's operator new binds to them too. Link
// allocation_counter.cpp into a test program to use them (a program can
// replace them only once).
#pragma once

namespace alloccount {

// Which allocations an armed counter counts: those of the thread that armed
// it, or those of every thread.
enum class Scope { thisThread, everyThread };

// Starts counting with `scope`; Disarm() stops. Counts add up across arms.
void Arm(Scope scope);
void Disarm();
// Allocations counted since the last Reset(), and a fresh start.
long Counted();
void Reset();
// Bytes held by live allocations of every thread (malloc_usable_size).
long long LiveBytes();

}  // namespace alloccount
