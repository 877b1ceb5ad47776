// A process-wide table from integer handles to shared objects, readable from
// any thread (the audio thread included) without a lock or an allocation.
//
// The slots live in an immutable array published through an atomic pointer.
// Writers (serialised by a mutex) copy the array, change one slot and publish
// the copy. A retired array is freed only once no reader can still be inside
// it: each reader counts itself into one of two reader counters for the few
// instructions between loading the array pointer and copying the slot out,
// and the writer, after publishing, waits until each counter has been seen at
// zero once. A reader that entered before the publish is counted in one of
// them until it leaves; one that enters later can only load the new array.
// Waiting on both (flipping readers to the other counter first) bounds the
// wait even while new readers keep arriving.
//
// Handles start at 1, only grow, and are never reused, so a stale handle
// finds an empty slot instead of somebody else's object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessel::plugin {

template <typename T>
class HandleTable {
 public:
  using Handle = uintptr_t;

  constexpr HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable() { delete table_.load(); }

  // Empties the table and hands back the objects still registered.
  std::vector<std::shared_ptr<T>> TakeAll() {
    std::lock_guard lock(mu_);
    const Table* t = table_.exchange(nullptr);
    std::vector<std::shared_ptr<T>> live;
    if (t == nullptr) return live;
    for (const std::shared_ptr<T>& obj : t->slots) {
      if (obj) live.push_back(obj);
    }
    waitForReaders();
    delete t;
    return live;
  }

  // Stores obj under a fresh handle (>= 1). `issued(handle)` runs before
  // the slot is published (for objects that carry their own handle).
  template <typename F>
  Handle Register(std::shared_ptr<T> obj, F&& issued) {
    std::lock_guard lock(mu_);
    Handle h = nextID_++;
    issued(h);
    storeLocked(h, std::move(obj));
    return h;
  }
  Handle Register(std::shared_ptr<T> obj) {
    return Register(std::move(obj), [](Handle) {});
  }

  // Clears the slot and returns what it held; null for handle 0, a handle
  // never issued or one already removed.
  std::shared_ptr<T> Unregister(Handle h) {
    std::lock_guard lock(mu_);
    const Table* t = table_.load();
    if (t == nullptr || h == 0 || h >= t->slots.size() || !t->slots[h]) return nullptr;
    std::shared_ptr<T> previous = t->slots[h];
    storeLocked(h, nullptr);
    return previous;
  }

  // The object under h, or null. Lock-free and allocation-free.
  std::shared_ptr<T> Lookup(Handle h) const {
    if (h == 0) return nullptr;
    std::atomic<uint64_t>& readers = readers_[epoch_.load() & 1];
    readers.fetch_add(1);
    std::shared_ptr<T> obj;
    const Table* t = table_.load();
    if (t != nullptr && h < t->slots.size()) obj = t->slots[h];
    readers.fetch_sub(1);
    return obj;
  }

 private:
  struct Table {
    std::vector<std::shared_ptr<T>> slots;  // slot 0 unused
  };

  void storeLocked(Handle h, std::shared_ptr<T> obj) {
    const Table* old = table_.load();
    auto next = std::make_unique<Table>();
    size_t length = old != nullptr ? old->slots.size() : 0;
    if (h + 1 > length) length = h + 1;
    next->slots.resize(length);
    if (old != nullptr) {
      for (size_t i = 0; i < old->slots.size(); ++i) next->slots[i] = old->slots[i];
    }
    next->slots[h] = std::move(obj);
    table_.store(next.release());
    if (old != nullptr) {
      waitForReaders();
      delete old;
    }
  }

  void waitForReaders() {
    for (int round = 0; round < 2; ++round) {
      uint32_t drained = epoch_.fetch_xor(1) & 1;
      while (readers_[drained].load() != 0) std::this_thread::yield();
    }
  }

  std::mutex mu_;
  Handle nextID_ = 1;
  std::atomic<const Table*> table_{nullptr};
  std::atomic<uint32_t> epoch_{0};
  mutable std::atomic<uint64_t> readers_[2] = {0, 0};
};

// The storage of a process-wide table: constant-initialised and never
// destroyed. A host may call in from its own exit handlers (a static
// object's destructor, an atexit handler), after the module's static
// destructors have run, so the table outlives them all; objects still
// registered at exit stay reachable from it.
template <typename T>
union ProcessTable {
  constexpr ProcessTable() : table() {}
  ~ProcessTable() {}
  HandleTable<T> table;
};

}  // namespace tessel::plugin
