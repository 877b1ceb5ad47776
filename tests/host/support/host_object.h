// The plumbing of the host-side test doubles: one reference count per object
// and one binary face (interface record + back pointer) per interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "vst3/types.h"

namespace testhost {

// A reference count that starts at 1, the reference of the test that owns the
// double. The double is never freed by release: a count that would drop below
// 1 is an over-release by the module and is remembered instead.
class HostObject {
 public:
  HostObject() = default;
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  // 1 when nobody but the owning test holds a reference.
  uint32_t RefCount() const { return static_cast<uint32_t>(refs_.load()); }
  // True once the module released more references than it took.
  bool OverReleased() const { return overReleased_.load(); }
  // Total calls of addRef and release through any face.
  uint64_t AddRefCalls() const { return addRefs_.load(); }
  uint64_t ReleaseCalls() const { return releases_.load(); }

  uint32_t AddRefImpl() {
    addRefs_.fetch_add(1);
    return static_cast<uint32_t>(refs_.fetch_add(1) + 1);
  }
  uint32_t ReleaseImpl() {
    releases_.fetch_add(1);
    int32_t n = refs_.load();
    do {
      if (n <= 1) {
        overReleased_.store(true);
        return 1;
      }
    } while (!refs_.compare_exchange_weak(n, n - 1));
    return static_cast<uint32_t>(n - 1);
  }

 private:
  std::atomic<int32_t> refs_{1};
  std::atomic<bool> overReleased_{false};
  std::atomic<uint64_t> addRefs_{0};
  std::atomic<uint64_t> releases_{0};
};

// The object a module sees for interface I: the interface record first (so a
// pointer to the face is a valid I*), then the owner.
template <class I>
struct Face {
  I iface;
  void* owner;

  I* get() { return &iface; }
};
static_assert(std::is_standard_layout_v<Face<vst3::FUnknown>>);

template <class Owner, class I>
Owner* OwnerOf(void* self) {
  return static_cast<Owner*>(reinterpret_cast<Face<I>*>(static_cast<I*>(self))->owner);
}

// Trampolines for the FUnknown slots of a face of Owner. Owner provides
// `vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj)` and
// derives from HostObject.
template <class Owner, class I>
struct Unknown {
  static vst3::tresult queryInterface(void* self, const uint8_t* iid, void** obj) {
    return OwnerOf<Owner, I>(self)->QueryInterfaceImpl(iid, obj);
  }
  static uint32_t addRef(void* self) { return OwnerOf<Owner, I>(self)->AddRefImpl(); }
  static uint32_t release(void* self) { return OwnerOf<Owner, I>(self)->ReleaseImpl(); }
};

// Hands out face f for a matching identifier: counts a reference and answers
// kResultOk. Used inside QueryInterfaceImpl.
template <class I>
vst3::tresult Hand(HostObject& object, Face<I>& f, void** obj) {
  object.AddRefImpl();
  *obj = f.get();
  return vst3::kResultOk;
}

}  // namespace testhost
