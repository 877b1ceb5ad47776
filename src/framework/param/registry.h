// Registry: the plug-in's parameters by ID, in insertion order (the host
// enumerates them by index in that order).
//
// Two lookup paths:
//  - Get/GetOK/GetNormalized/GetByIndex/Count/All take the reader side of the
//    registry's lock (non-real-time callers).
//  - Find/FindByIndex/FindCount take no lock and never allocate: every Add
//    publishes an immutable, ID-sorted snapshot through an atomic pointer,
//    and snapshots live as long as the registry. The audio thread uses
//    these.
// Parameters are never removed, so returned pointers stay valid for the
// registry's lifetime.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/errors/error.h"
#include "framework/param/parameter.h"

namespace tessel::param {

class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Registers in argument order; stops at the first duplicate ID ("parameter
  // ID already registered: 11"), keeping the ones before it.
  Error Add(std::initializer_list<std::shared_ptr<Parameter>> params);
  Error Add(const std::vector<std::shared_ptr<Parameter>>& params);
  Error Add(std::shared_ptr<Parameter> param) { return Add({std::move(param)}); }

  Parameter* Get(uint32_t id) const;
  std::pair<Parameter*, bool> GetOK(uint32_t id) const;
  // (normalized value, found); 0 when not found.
  std::pair<double, bool> GetNormalized(uint32_t id) const;
  // nullptr when index < 0 or >= Count().
  Parameter* GetByIndex(int32_t index) const;
  int32_t Count() const;
  // A new list in insertion order.
  std::vector<Parameter*> All() const;

  // Lock-free, allocation-free lookups (any thread, including audio).
  Parameter* Find(uint32_t id) const;
  Parameter* FindByIndex(int32_t index) const;
  int32_t FindCount() const;

 private:
  struct Snapshot {
    std::vector<std::pair<uint32_t, Parameter*>> byID;  // sorted by ID
    std::vector<Parameter*> byIndex;
  };
  void publishLocked();

  std::unordered_map<uint32_t, std::shared_ptr<Parameter>> params;
  std::vector<uint32_t> order;
  mutable std::shared_mutex mu;

  std::atomic<const Snapshot*> snapshot{nullptr};
  std::vector<std::unique_ptr<const Snapshot>> snapshots;  // guarded by mu
};

std::shared_ptr<Registry> NewRegistry();

}  // namespace tessel::param
