/*
 * Holds parameters in a map with a list of IDs in insertion order, and mirrors both in snapshots
 * that can be searched without the lock. Add is the only way in: under the exclusive lock it
 * changes the map and list, then publishes a new snapshot before returning. After that both lookup
 * paths give the same answers.
 */
#include "framework/param/registry.h"

#include <algorithm>
#include <mutex>

#include "framework/format/format.h"
#include "framework/param/errors.h"

namespace tessel::param {

// Publishing an empty snapshot here means the lock-free lookups never meet a null pointer. No lock
// is needed, as no other thread can know the object yet.
Registry::Registry() { publishLocked(); }

Registry::~Registry() = default;

std::shared_ptr<Registry> NewRegistry() { return std::make_shared<Registry>(); }

Error Registry::Add(std::initializer_list<std::shared_ptr<Parameter>> list) {
  // The explicit vector selects the other overload; passing the list itself would call this one
  // again.
  return Add(std::vector<std::shared_ptr<Parameter>>(list));
}

Error Registry::Add(const std::vector<std::shared_ptr<Parameter>>& list) {
  std::unique_lock lock(mu);
  Error err;
  for (const auto& p : list) {
    // Null entries are skipped without an error.
    if (!p) continue;
    // Earlier entries of the same list are already in the map, so a repeat within one call is
    // caught too.
    if (params.contains(p->ID)) {
      err = WithDetail(ErrDuplicateID(), format::Uint(p->ID));
      break;
    }
    params.emplace(p->ID, p);
    order.push_back(p->ID);
  }
  // Runs after a duplicate as well, so the parameters kept before it reach the lock-free lookups.
  publishLocked();
  return err;
}

// Builds the lock-free lookup tables for the current contents. Earlier
// snapshots stay alive: an audio thread may still be searching one.
void Registry::publishLocked() {
  // Each call copies the whole contents and the copy is kept: 200 single Adds on a new registry
  // leave 201 snapshots, one Add with a list of 200 leaves 2.
  auto s = std::make_unique<Snapshot>();
  s->byIndex.reserve(order.size());
  s->byID.reserve(order.size());
  for (uint32_t id : order) {
    Parameter* p = params.at(id).get();
    s->byIndex.push_back(p);
    s->byID.emplace_back(id, p);
  }
  std::sort(s->byID.begin(), s->byID.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Must follow the filling and sorting: the release store pairs with the acquire loads in the
  // Find functions, so a reader that sees the pointer sees complete tables.
  snapshot.store(s.get(), std::memory_order_release);
  snapshots.push_back(std::move(s));
}

Parameter* Registry::Get(uint32_t id) const { return GetOK(id).first; }

std::pair<Parameter*, bool> Registry::GetOK(uint32_t id) const {
  std::shared_lock lock(mu);
  auto it = params.find(id);
  if (it == params.end()) return {nullptr, false};
  return {it->second.get(), true};
}

std::pair<double, bool> Registry::GetNormalized(uint32_t id) const {
  Parameter* p = Get(id);
  if (!p) return {0, false};
  return {p->GetNormalized(), true};
}

Parameter* Registry::GetByIndex(int32_t index) const {
  std::shared_lock lock(mu);
  if (index < 0 || static_cast<size_t>(index) >= order.size()) return nullptr;
  return params.at(order[static_cast<size_t>(index)]).get();
}

int32_t Registry::Count() const {
  std::shared_lock lock(mu);
  return static_cast<int32_t>(order.size());
}

std::vector<Parameter*> Registry::All() const {
  std::shared_lock lock(mu);
  std::vector<Parameter*> out;
  out.reserve(order.size());
  for (uint32_t id : order) out.push_back(params.at(id).get());
  return out;
}

Parameter* Registry::Find(uint32_t id) const {
  const Snapshot* s = snapshot.load(std::memory_order_acquire);
  // Yields the first ID not below the one sought. With 2, 4, 17 and 30, a search for 5 stops at 17
  // and one for 31 at the end, hence both tests below.
  auto it = std::lower_bound(s->byID.begin(), s->byID.end(), id,
                             [](const auto& entry, uint32_t key) { return entry.first < key; });
  if (it == s->byID.end() || it->first != id) return nullptr;
  return it->second;
}

Parameter* Registry::FindByIndex(int32_t index) const {
  const Snapshot* s = snapshot.load(std::memory_order_acquire);
  if (index < 0 || static_cast<size_t>(index) >= s->byIndex.size()) return nullptr;
  return s->byIndex[static_cast<size_t>(index)];
}

// A later FindByIndex may read a newer snapshot, but these only grow, so indexes below this count
// stay valid.
int32_t Registry::FindCount() const {
  return static_cast<int32_t>(snapshot.load(std::memory_order_acquire)->byIndex.size());
}

}  // namespace tessel::param
