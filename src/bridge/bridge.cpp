// The factory object (IPluginFactory, IPluginFactory2 and IPluginFactory3 in
// one table) and the module flag. The factory's entries check their
// arguments and forward to the framework.
#include "bridge/bridge.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/vst3/entry_points.h"

namespace tessel::bridge {

using namespace tessel::plugin;
using vst3::kInvalidArgument;
using vst3::kNoInterface;
using vst3::kResultOk;
using vst3::tresult;

namespace {

// The table pointer must stay first: a Factory pointer is handed to the host as an IPluginFactory,
// and the host reads the table from its first word. One table can answer for all three factory
// versions because each version only appends slots to the one before.
struct Factory {
  const vst3::IPluginFactory3Vtbl* lpVtbl;
  std::atomic<int32_t> refCount;
  // The host's context from setHostContext, with one reference of ours.
  std::atomic<vst3::FUnknown*> hostContext;
};

// Tolerates a null object or an empty slot, so callers can pass on whatever context the host gave
// them.
void retain(vst3::FUnknown* obj) {
  if (obj != nullptr && obj->vtbl != nullptr && obj->vtbl->addRef != nullptr)
    obj->vtbl->addRef(obj);
}

void drop(vst3::FUnknown* obj) {
  if (obj != nullptr && obj->vtbl != nullptr && obj->vtbl->release != nullptr)
    obj->vtbl->release(obj);
}

// Holds no reference of its own. The last factory_release resets it, and the next getPluginFactory
// then builds a new factory.
constinit Factory* globalFactory = nullptr;
constinit std::atomic<int32_t> initialized{0};

Factory* fromFactory(void* self) { return static_cast<Factory*>(self); }

tresult factory_queryInterface(void* self, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown_iid) || vst3::iid_equal(iid, vst3::IPluginFactory_iid) ||
      vst3::iid_equal(iid, vst3::IPluginFactory2_iid) ||
      vst3::iid_equal(iid, vst3::IPluginFactory3_iid)) {
    // The pointer handed out carries its own reference, which the caller gives back through
    // factory_release.
    fromFactory(self)->refCount.fetch_add(1);
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t factory_addRef(void* self) {
  return static_cast<uint32_t>(fromFactory(self)->refCount.fetch_add(1) + 1);
}

uint32_t factory_release(void* self) {
  Factory* f = fromFactory(self);
  // fetch_sub returns the old count, so an old value of 1 gives 0 here and marks the last release.
  int32_t left = f->refCount.fetch_sub(1) - 1;
  if (left == 0) {
    // Cleared before the memory is freed, so getPluginFactory can't hand out a dead object.
    if (globalFactory == f) globalFactory = nullptr;
    drop(f->hostContext.exchange(nullptr));
    // The object was placed into malloc memory, so it is destroyed by hand and returned with free;
    // delete would not match.
    f->~Factory();
    std::free(f);
  }
  return static_cast<uint32_t>(left);
}

tresult factory_getFactoryInfo(void*, vst3::PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  FwGetFactoryInfo(info->vendor, info->url, info->email, &info->flags);
  return kResultOk;
}

int32_t factory_countClasses(void*) { return FwCountClasses(); }

tresult factory_getClassInfo(void*, int32_t index, vst3::PClassInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  // Zeroed first, so fields the framework leaves alone, or a failed lookup, never show the host
  // stale bytes.
  std::memset(info, 0, sizeof *info);
  return FwGetClassInfo(index, info->cid.data(), &info->cardinality, info->category, info->name);
}

tresult factory_getClassInfo2(void*, int32_t index, vst3::PClassInfo2* info) {
  if (info == nullptr) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  return FwGetClassInfo2(index, info);
}

tresult factory_getClassInfoUnicode(void*, int32_t index, vst3::PClassInfoW* info) {
  if (info == nullptr) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  return FwGetClassInfoUnicode(index, info);
}

// Host main thread. Keeps one reference to the context, releasing the one it
// replaces; null clears it.
tresult factory_setHostContext(void* self, vst3::FUnknown* context) {
  // Retain comes before drop because both may be the same object. If ours were its only reference,
  // the count goes 1, 2, 1; the other order would reach 0 and destroy it.
  retain(context);
  drop(fromFactory(self)->hostContext.exchange(context));
  return kResultOk;
}

tresult factory_createInstance(void*, vst3::FIDString cid, vst3::FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  // Both ids are typed as strings but carry raw id bytes, which may include zeros, so they are
  // never treated as text.
  auto* instance =
      static_cast<vst3::FUnknown*>(FwCreateInstance(reinterpret_cast<const uint8_t*>(cid)));
  if (instance == nullptr) return kNoInterface;
  // On success the query adds the host's reference: the count goes from 1 to 2, and the release
  // below brings it back to 1.
  tresult r = instance->vtbl->queryInterface(instance, reinterpret_cast<const uint8_t*>(iid), obj);
  // Drops the creation reference; after a failed query this is the final
  // release, which destroys the half-built instance.
  instance->vtbl->release(instance);
  if (r != kResultOk) {
    *obj = nullptr;
    return kNoInterface;
  }
  return kResultOk;
}

// Slots follow the version order, which is why factory_createInstance, from the first version,
// stands before the later class info calls.
const vst3::IPluginFactory3Vtbl factoryVtbl = {
    factory_queryInterface, factory_addRef,        factory_release,
    factory_getFactoryInfo, factory_countClasses,  factory_getClassInfo,
    factory_createInstance, factory_getClassInfo2, factory_getClassInfoUnicode,
    factory_setHostContext,
};

}  // namespace

vst3::IPluginFactory* getPluginFactory() {
  if (globalFactory != nullptr) {
    globalFactory->refCount.fetch_add(1);
    return reinterpret_cast<vst3::IPluginFactory*>(globalFactory);
  }
  void* memory = std::malloc(sizeof(Factory));
  if (memory == nullptr) return nullptr;
  // The factory is filled in completely before globalFactory points to it. The count of 1 belongs
  // to the caller.
  auto* f = new (memory) Factory{&factoryVtbl, {}, {}};
  f->refCount.store(1);
  f->hostContext.store(nullptr);
  globalFactory = f;
  return reinterpret_cast<vst3::IPluginFactory*>(f);
}

int32_t moduleEntry() {
  initialized.store(1);
  return 1;
}

int32_t moduleExit() {
  initialized.store(0);
  return 1;
}

bool moduleInitialized() { return initialized.load() != 0; }

}  // namespace tessel::bridge
