// Calling the reference and identity slots of any interface, and an owning
// pointer that releases what it holds.
#pragma once

#include <cstdint>
#include <utility>

#include "vst3/types.h"

namespace testhost {

template <class I>
uint32_t AddRef(I* obj) {
  return obj->vtbl->addRef(obj);
}

template <class I>
uint32_t Release(I* obj) {
  return obj->vtbl->release(obj);
}

// The current reference count of obj, read by a balanced addRef/release pair.
template <class I>
uint32_t RefCountOf(I* obj) {
  const uint32_t n = obj->vtbl->addRef(obj);
  obj->vtbl->release(obj);
  return n - 1;
}

// Holds one reference to an interface and releases it on destruction.
template <class I>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already owns.
  static Ref Adopt(I* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static Ref Retain(I* p) {
    if (p != nullptr) AddRef(p);
    return Adopt(p);
  }

  Ref(const Ref& o) : p_(o.p_) {
    if (p_ != nullptr) AddRef(p_);
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { Reset(); }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Gives up the reference without releasing it.
  I* Detach() { return std::exchange(p_, nullptr); }
  // Releases the held reference; returns what release answered (0 if empty).
  uint32_t Reset() {
    I* p = std::exchange(p_, nullptr);
    return p != nullptr ? Release(p) : 0;
  }
  // For an out-parameter that receives a new reference (void** obj).
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  I* p_ = nullptr;
};

// queryInterface for To on obj; the result (if any) owns the reference the
// call added. *result receives the call's answer when given.
template <class To, class From>
Ref<To> Query(From* obj, vst3::tresult* result = nullptr) {
  void* out = nullptr;
  const vst3::tresult r = obj->vtbl->queryInterface(obj, To::iid.data(), &out);
  if (result != nullptr) *result = r;
  return Ref<To>::Adopt(r == vst3::kResultOk ? static_cast<To*>(out) : nullptr);
}

}  // namespace testhost
