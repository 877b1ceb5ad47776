// Factory entry points and instance creation. Host main thread.
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "bridge/component.h"
#include "framework/vst3/boundary.h"
#include "framework/vst3/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/factory.h"
#include "framework/vst3/helpers.h"
#include "framework/vst3/programs.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"
#include "vst3/factory.h"

namespace tessel::plugin {

namespace {
// The line is assembled first and written with one call and an explicit length, so a percent sign
// in the message is printed as it stands.
void logLine(const std::string& text) {
  std::string line = "tessel: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

// Each output is optional and skipped when null. The pointers carry no length, so each non-null
// text buffer must have the full size that PFactoryInfo gives its field.
void FwGetFactoryInfo(char* vendor, char* url, char* email, int32_t* flags) {
  recoverPanic("FwGetFactoryInfo", [&] {
    FactoryInfo info = globalFactoryInfo();
    if (vendor != nullptr) putFixed({vendor, vst3::PFactoryInfo::kNameSize}, info.Vendor);
    if (url != nullptr) putFixed({url, vst3::PFactoryInfo::kURLSize}, info.URL);
    if (email != nullptr) putFixed({email, vst3::PFactoryInfo::kEmailSize}, info.Email);
    if (flags != nullptr) *flags = vst3::PFactoryInfo::kUnicode;
  });
}

// A missing class table counts as empty, which gives the host no valid index to ask for.
int32_t FwCountClasses() {
  return recoverPanicResult<int32_t>("FwCountClasses", 0, [] {
    const std::vector<factoryClass>* rows = factoryClasses();
    return rows != nullptr ? static_cast<int32_t>(rows->size()) : 0;
  });
}

vst3::tresult FwGetClassInfo(int32_t index, uint8_t* cid, int32_t* cardinality, char* category,
                             char* name) {
  return recoverPanicResult<vst3::tresult>("FwGetClassInfo", vst3::kResultFalse, [&] {
    const std::vector<factoryClass>* rows = factoryClasses();
    // Valid indexes run from 0 to one below the count: with two rows, 0 and 1 pass and 2 is
    // refused. Nothing has been written at this point.
    if (rows == nullptr || index < 0 || static_cast<size_t>(index) >= rows->size()) {
      return vst3::kResultFalse;
    }
    const factoryClass& row = (*rows)[static_cast<size_t>(index)];
    if (cid != nullptr) std::memcpy(cid, row.cid.data(), row.cid.size());
    if (cardinality != nullptr) *cardinality = vst3::PClassInfo::kManyInstances;
    if (category != nullptr) {
      putFixed({category, vst3::PClassInfo::kCategorySize}, vst3::kAudioModuleClass);
    }
    if (name != nullptr) putFixed({name, vst3::PClassInfo::kNameSize}, row.name);
    return vst3::kResultOk;
  });
}

namespace {

// The registered row at index, or null.
const factoryClass* classAt(int32_t index) {
  const std::vector<factoryClass>* rows = factoryClasses();
  if (rows == nullptr || index < 0 || static_cast<size_t>(index) >= rows->size()) return nullptr;
  // The pointer refers to an element inside the table's vector, so it holds only as long as that
  // vector is not changed.
  return &(*rows)[static_cast<size_t>(index)];
}

// A row without its own vendor takes the factory's. The result may refer into the factory
// argument, so it must be used before that argument ends; the callers pass it on within the same
// full expression, which keeps a temporary alive long enough.
const std::string& vendorOf(const factoryClass& row, const FactoryInfo& factory) {
  return row.vendor.empty() ? factory.Vendor : row.vendor;
}

}  // namespace

vst3::tresult FwGetClassInfo2(int32_t index, vst3::PClassInfo2* info) {
  return recoverPanicResult<vst3::tresult>("FwGetClassInfo2", vst3::kResultFalse, [&] {
    const factoryClass* row = classAt(index);
    // Unlike FwGetClassInfo, where each output may be null, the struct is required as a whole
    // here.
    if (row == nullptr || info == nullptr) return vst3::kResultFalse;
    std::memcpy(info->cid.data(), row->cid.data(), row->cid.size());
    info->cardinality = vst3::PClassInfo::kManyInstances;
    putFixed(info->category, vst3::kAudioModuleClass);
    putFixed(info->name, row->name);
    info->classFlags = 0;
    putFixed(info->subCategories, row->subCategories);
    putFixed(info->vendor, vendorOf(*row, globalFactoryInfo()));
    putFixed(info->version, row->version);
    putFixed(info->sdkVersion, vst3::kSdkVersionString);
    return vst3::kResultOk;
  });
}

// Only name, vendor, version and SDK version are UTF-16 in this struct. Category and subcategories
// remain 8-bit text, hence the mix of putFixed and putUTF16.
vst3::tresult FwGetClassInfoUnicode(int32_t index, vst3::PClassInfoW* info) {
  return recoverPanicResult<vst3::tresult>("FwGetClassInfoUnicode", vst3::kResultFalse, [&] {
    const factoryClass* row = classAt(index);
    if (row == nullptr || info == nullptr) return vst3::kResultFalse;
    std::memcpy(info->cid.data(), row->cid.data(), row->cid.size());
    info->cardinality = vst3::PClassInfo::kManyInstances;
    putFixed(info->category, vst3::kAudioModuleClass);
    putUTF16(info->name, row->name);
    info->classFlags = 0;
    putFixed(info->subCategories, row->subCategories);
    putUTF16(info->vendor, vendorOf(*row, globalFactoryInfo()));
    putUTF16(info->version, row->version);
    putUTF16(info->sdkVersion, vst3::kSdkVersionString);
    return vst3::kResultOk;
  });
}

// Builds an instance in a fixed order: processor, component, programs and groups, wrapper,
// notifiers, registration and finally the host-side object. Until registration the local smart
// pointers are the owners, so an early return frees everything built so far. Null is the only
// failure signal the host receives.
void* FwCreateInstance(const uint8_t* cid) {
  return recoverPanicResult<void*>("FwCreateInstance", nullptr, [&]() -> void* {
    const std::vector<factoryClass>* rows = factoryClasses();
    if (cid == nullptr || rows == nullptr) return nullptr;
    ClassID wanted;
    std::memcpy(wanted.data(), cid, wanted.size());
    const factoryClass* row = nullptr;
    for (const factoryClass& r : *rows) {
      // The first matching row wins, so a later row with the same class id would never be created.
      if (r.cid == wanted) {
        row = &r;
        break;
      }
    }
    if (row == nullptr) return nullptr;
    std::unique_ptr<Processor> processor = row->plugin->CreateProcessor();
    if (!processor) return nullptr;
    // The raw pointer is taken now because the move below empties the unique pointer. It stays
    // valid, as the component then owns the processor.
    Processor* proc = processor.get();

    auto component = std::make_unique<componentImpl>(std::move(processor));
    componentImpl* impl = component.get();
    const Capabilities& caps = impl->capabilities();
    if (FactoryProgramProvider* provider = caps.FactoryPrograms) {
      Result<std::shared_ptr<factoryPrograms>> programs =
          newFactoryPrograms(*provider, proc->GetParameters());
      // A program list that cannot be built stops the creation instead of yielding an instance
      // without programs. Invalid parameter groups are treated the same way below.
      if (!programs) {
        logLine(programs.error().Message());
        return nullptr;
      }
      impl->setPrograms(std::move(*programs));
    }
    if (ParameterGroupProvider* provider = caps.ParameterGroups) {
      std::vector<ParameterGroup> groups = provider->ParameterGroups();
      if (Error err = checkGroups(groups)) {
        logLine(err.Message());
        return nullptr;
      }
      impl->setGroups(std::move(groups));
    }

    auto wrapper = std::make_shared<componentWrapper>(std::move(component));
    componentWrapper* w = wrapper.get();
    // Names are watched only if the processor wants to hear of changes and a program list was
    // actually installed above.
    if (ProgramListChangeProcessor* watcher = caps.ProgramListChange;
        watcher != nullptr && impl->programs() != nullptr) {
      // The callback captures a raw pointer on purpose: a shared pointer stored inside something
      // the wrapper owns would form a cycle and keep the instance alive forever.
      watchNames(*impl->programs(), *watcher,
                 [w](int32_t listID) { w->notifyProgramListChanged(listID); });
    }
    // The processor lives inside the wrapper, so the notifier cannot
    // outlive the wrapper it points at.
    if (LatencyChangeProcessor* latency = caps.LatencyChange) {
      latency->SetLatencyChangeNotifier([w] { w->notifyLatencyChanged(); });
    }

    // The back pointer is set before registration, so whoever finds the instance by its handle
    // finds it already connected to its wrapper.
    impl->setWrapper(w);
    Handle handle = registerComponent(wrapper);
    void* object = bridge::createComponent(handle);
    if (object == nullptr) {
      // Without a host-side object nobody would ever release the handle, so the registry entry is
      // removed here. The local shared pointer then frees the instance on return.
      unregisterComponent(handle);
      return nullptr;
    }
    // The wrapper remembers the bridge object, not the registry handle, and that same object is
    // what the host receives.
    w->handle = object;
    return object;
  });
}

}  // namespace tessel::plugin
