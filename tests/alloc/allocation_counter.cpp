#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator under its internal names; the replacements below
// count and forward to it (glibc's manual, "Replacing malloc"). Defined in
// the program, they take the C library's place for the whole process: the
// dynamic linker binds the calls of every loaded module (through its PLT),
// of the C++ run-time and of the C library itself to them.
extern "C" {
void* __libc_malloc(std::size_t n) noexcept;
void* __libc_calloc(std::size_t count, std::size_t n) noexcept;
void* __libc_realloc(void* p, std::size_t n) noexcept;
void* __libc_memalign(std::size_t align, std::size_t n) noexcept;
void* __libc_valloc(std::size_t n) noexcept;
void* __libc_pvalloc(std::size_t n) noexcept;
void __libc_free(void* p) noexcept;
}

namespace {

// Constant-initialised: the C library allocates before any constructor runs.
thread_local bool armedHere = false;
thread_local int failuresHere = 0;
std::atomic<bool> armedEverywhere{false};
std::atomic<long> counted{0};
std::atomic<long long> liveBytes{0};

void count() {
  if (armedHere || armedEverywhere.load(std::memory_order_relaxed))
    counted.fetch_add(1, std::memory_order_relaxed);
}

// Counts one allocation; false when it is to fail instead.
bool admit() {
  if (failuresHere > 0) {
    --failuresHere;
    return false;
  }
  count();
  return true;
}

void* held(void* p) {
  if (p != nullptr)
    liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void released(void* p) {
  if (p != nullptr)
    liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void* refused() {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

namespace alloccount {

void Arm(Scope scope) {
  if (scope == Scope::thisThread) {
    armedHere = true;
  } else {
    armedEverywhere = true;
  }
}
void Disarm() {
  armedHere = false;
  armedEverywhere = false;
}
long Counted() { return counted.load(); }
void Reset() { counted = 0; }
long long LiveBytes() { return liveBytes.load(); }
void FailNext(int count) { failuresHere = count; }

}  // namespace alloccount

// Default visibility: the program's dynamic symbol table must hold them (the
// build hides symbols by default, and a module binds only to what it finds
// there).
extern "C" {

[[gnu::visibility("default")]] void* malloc(std::size_t n) noexcept {
  return admit() ? held(__libc_malloc(n)) : refused();
}

[[gnu::visibility("default")]] void* calloc(std::size_t count, std::size_t n) noexcept {
  return admit() ? held(__libc_calloc(count, n)) : refused();
}

[[gnu::visibility("default")]] void* realloc(void* p, std::size_t n) noexcept {
  if (p == nullptr) return malloc(n);
  if (n == 0) {
    free(p);
    return nullptr;
  }
  if (!admit()) return refused();
  const std::size_t before = malloc_usable_size(p);
  void* moved = __libc_realloc(p, n);
  if (moved != nullptr) {
    liveBytes.fetch_sub(static_cast<long long>(before), std::memory_order_relaxed);
    held(moved);
  }
  return moved;
}

[[gnu::visibility("default")]] void* memalign(std::size_t align, std::size_t n) noexcept {
  return admit() ? held(__libc_memalign(align, n)) : refused();
}

[[gnu::visibility("default")]] void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
  return memalign(align, n);
}

[[gnu::visibility("default")]] int posix_memalign(void** out, std::size_t align,
                                                  std::size_t n) noexcept {
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  if (!admit()) return ENOMEM;
  void* p = held(__libc_memalign(align, n));
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

[[gnu::visibility("default")]] void* valloc(std::size_t n) noexcept {
  return admit() ? held(__libc_valloc(n)) : refused();
}

[[gnu::visibility("default")]] void* pvalloc(std::size_t n) noexcept {
  return admit() ? held(__libc_pvalloc(n)) : refused();
}

[[gnu::visibility("default")]] void free(void* p) noexcept {
  if (p == nullptr) return;
  count();
  released(p);
  __libc_free(p);
}

}  // extern "C"
