// A host component handler for framework tests: IComponentHandler with
// optional IComponentHandler2 and IUnitHandler faces, recording every call
// as text and counting references.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "vst3/controller.h"
#include "vst3/unit.h"

namespace tessel::plugin::testing {

// The three faces share one owner, one call list and one reference count, so a test sees the order
// of calls across interfaces. The faces point back at this object, so it must stay at one address;
// the atomic count also makes it non-copyable.
class Handler {
 public:
  // The two flags decide which interfaces a query finds, and the two results are what the matching
  // calls return, so a test can play a host that lacks a feature or refuses a request.
  struct Options {
    bool handler2 = true;
    bool unitHandler = true;
    vst3::tresult setDirty = vst3::kResultOk;
    vst3::tresult programListChange = vst3::kResultOk;
  };

  Handler() : Handler(Options{}) {}
  explicit Handler(Options o) : options(o) {
    main.face.vtbl = &kMain;
    main.owner = this;
    second.face.vtbl = &kSecond;
    second.owner = this;
    unit.face.vtbl = &kUnit;
    unit.owner = this;
  }

  vst3::IComponentHandler* get() { return &main.face; }
  // Starts at 1 for the test's own reference, so code that balances its references brings it back
  // to 1.
  int refs() const { return refs_.load(); }

  Options options;
  std::vector<std::string> calls;
  // Runs inside beginEdit (a host calling back into the plug-in).
  std::function<void()> onBeginEdit;

 private:
  template <class I>
  struct Face {
    // Must stay the first member: the host-side pointer is the address of this field, and of()
    // casts it back to the whole Face to reach the owner.
    I face;
    Handler* owner;
  };
  template <class I>
  static Handler* of(void* self) {
    return reinterpret_cast<Face<I>*>(self)->owner;
  }

  template <class I>
  static vst3::tresult query(void* self, const uint8_t* iid, void** obj) {
    Handler* h = of<I>(self);
    // Copies the 16 raw bytes into a TUID so that they can be compared with the interface
    // constants.
    const vst3::TUID id = [&] {
      vst3::TUID t;
      for (std::size_t i = 0; i < 16; ++i) t[i] = iid[i];
      return t;
    }();
    *obj = nullptr;
    // FUnknown yields the main face whichever face was asked, which keeps the COM rule that an
    // object has one identity.
    if (id == vst3::IComponentHandler::iid || id == vst3::FUnknown::iid) {
      *obj = &h->main.face;
    } else if (id == vst3::IComponentHandler2::iid && h->options.handler2) {
      *obj = &h->second.face;
    } else if (id == vst3::IUnitHandler::iid && h->options.unitHandler) {
      *obj = &h->unit.face;
    } else {
      return vst3::kNoInterface;
    }
    // Reached only when a face was handed out; the caller owes one release for it.
    h->refs_.fetch_add(1);
    return vst3::kResultOk;
  }
  template <class I>
  static vst3::uint32 addRef(void* self) {
    // fetch_add returns the value before the change, so 1 is added to report the new count.
    return static_cast<vst3::uint32>(of<I>(self)->refs_.fetch_add(1) + 1);
  }
  template <class I>
  static vst3::uint32 release(void* self) {
    // Reaching zero destroys nothing, because the test owns the handler. Surplus releases show up
    // as a count that is too low.
    return static_cast<vst3::uint32>(of<I>(self)->refs_.fetch_sub(1) - 1);
  }

  static inline const vst3::IComponentHandlerVtbl kMain = {
      &query<vst3::IComponentHandler>,
      &addRef<vst3::IComponentHandler>,
      &release<vst3::IComponentHandler>,
      +[](void* self, vst3::ParamID id) -> vst3::tresult {
        Handler* h = of<vst3::IComponentHandler>(self);
        h->calls.push_back("beginEdit " + std::to_string(id));
        // Runs after the call is recorded, so whatever the callback triggers appears after
        // "beginEdit" in the list.
        if (h->onBeginEdit) h->onBeginEdit();
        return vst3::kResultOk;
      },
      +[](void* self, vst3::ParamID id, vst3::ParamValue v) -> vst3::tresult {
        // std::to_string prints six decimals, so a value of 0.5 for parameter 7 is recorded as
        // "performEdit 7 0.500000".
        of<vst3::IComponentHandler>(self)->calls.push_back("performEdit " + std::to_string(id) +
                                                           " " + std::to_string(v));
        return vst3::kResultOk;
      },
      +[](void* self, vst3::ParamID id) -> vst3::tresult {
        of<vst3::IComponentHandler>(self)->calls.push_back("endEdit " + std::to_string(id));
        return vst3::kResultOk;
      },
      +[](void* self, vst3::int32 flags) -> vst3::tresult {
        of<vst3::IComponentHandler>(self)->calls.push_back("restartComponent " +
                                                           std::to_string(flags));
        return vst3::kResultOk;
      },
  };
  // The three slots after setDirty are null, so code under test must not call them unchecked.
  static inline const vst3::IComponentHandler2Vtbl kSecond = {
      &query<vst3::IComponentHandler2>,
      &addRef<vst3::IComponentHandler2>,
      &release<vst3::IComponentHandler2>,
      +[](void* self, vst3::TBool state) -> vst3::tresult {
        Handler* h = of<vst3::IComponentHandler2>(self);
        h->calls.push_back("setDirty " + std::to_string(state));
        // The call is recorded even when the configured answer is a failure.
        return h->options.setDirty;
      },
      nullptr,
      nullptr,
      nullptr,
  };
  // The slot before notifyProgramListChange is null; only program list changes can be received.
  static inline const vst3::IUnitHandlerVtbl kUnit = {
      &query<vst3::IUnitHandler>,
      &addRef<vst3::IUnitHandler>,
      &release<vst3::IUnitHandler>,
      nullptr,
      +[](void* self, vst3::ProgramListID list, vst3::int32 index) -> vst3::tresult {
        Handler* h = of<vst3::IUnitHandler>(self);
        h->calls.push_back("notifyProgramListChange " + std::to_string(list) + " " +
                           std::to_string(index));
        return h->options.programListChange;
      },
  };

  Face<vst3::IComponentHandler> main;
  Face<vst3::IComponentHandler2> second;
  Face<vst3::IUnitHandler> unit;
  std::atomic<int> refs_{1};
};

}  // namespace tessel::plugin::testing
