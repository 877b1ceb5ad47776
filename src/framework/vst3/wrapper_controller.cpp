// Notifications to the host's component handler. Each takes a counted
// reference to the handler, calls it with no framework lock held (a host may
// call back into the plug-in from inside performEdit) and releases the
// reference. Without a handler nothing is sent.
#include "framework/vst3/wrapper.h"
#include "vst3/contextmenu.h"
#include "vst3/controller.h"
#include "vst3/unit.h"

namespace tessel::plugin {

namespace {

template <class I>
void release(I* obj) {
  if (obj != nullptr && obj->vtbl != nullptr && obj->vtbl->release != nullptr)
    obj->vtbl->release(obj);
}

// A reference to interface I of the handler, or null.
template <class I>
I* query(vst3::IComponentHandler* h) {
  if (h->vtbl == nullptr || h->vtbl->queryInterface == nullptr) return nullptr;
  void* obj = nullptr;
  if (h->vtbl->queryInterface(h, I::iid.data(), &obj) != vst3::kResultOk) return nullptr;
  // A host may answer success without an object, or with one that has no
  // table; either is as good as no interface.
  auto* i = static_cast<I*>(obj);
  if (i != nullptr && i->vtbl == nullptr) return nullptr;
  return i;
}

// Runs call(handler) on a retained handler; false when there is none.
template <class F>
bool withHandler(const componentWrapper& w, F&& call) {
  vst3::IComponentHandler* h = w.retainComponentHandler();
  if (h == nullptr) return false;
  call(h);
  release(h);
  return true;
}

void restart(vst3::IComponentHandler* h, int32_t flags) {
  if (h->vtbl != nullptr && h->vtbl->restartComponent != nullptr)
    h->vtbl->restartComponent(h, flags);
}

}  // namespace

void componentWrapper::notifyParamBeginEdit(uint32_t id) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl != nullptr && h->vtbl->beginEdit != nullptr) h->vtbl->beginEdit(h, id);
  });
}

void componentWrapper::notifyParamPerformEdit(uint32_t id, double normalized) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl != nullptr && h->vtbl->performEdit != nullptr)
      h->vtbl->performEdit(h, id, normalized);
  });
}

void componentWrapper::notifyParamEndEdit(uint32_t id) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (h->vtbl != nullptr && h->vtbl->endEdit != nullptr) h->vtbl->endEdit(h, id);
  });
}

void componentWrapper::notifyLatencyChanged() { notifyRestart(vst3::kLatencyChanged); }

void componentWrapper::notifyRestart(int32_t flags) {
  withHandler(*this, [flags](vst3::IComponentHandler* h) { restart(h, flags); });
}

void componentWrapper::notifyProgramListChanged(int32_t listID) {
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    vst3::tresult r = vst3::kResultFalse;
    if (auto* unit = query<vst3::IUnitHandler>(h)) {
      if (unit->vtbl->notifyProgramListChange != nullptr)
        r = unit->vtbl->notifyProgramListChange(unit, listID, -1);
      release(unit);
    }
    // Hosts without program-list notifications still re-read the titles,
    // which include the program selector's option names.
    if (r != vst3::kResultOk) restart(h, vst3::kParamTitlesChanged);
  });
}

Error componentWrapper::markEditorDirty() {
  vst3::tresult r = vst3::kResultFalse;
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (auto* h2 = query<vst3::IComponentHandler2>(h)) {
      if (h2->vtbl->setDirty != nullptr) r = h2->vtbl->setDirty(h2, 1);
      release(h2);
    }
  });
  return r == vst3::kResultOk ? Error() : ErrNotImplemented();
}

Error componentWrapper::popupContextMenu(void* view, uint32_t id, int32_t x, int32_t y) {
  vst3::IContextMenu* menu = nullptr;
  withHandler(*this, [&](vst3::IComponentHandler* h) {
    if (auto* h3 = query<vst3::IComponentHandler3>(h)) {
      if (h3->vtbl->createContextMenu != nullptr) {
        menu = h3->vtbl->createContextMenu(h3, static_cast<vst3::IPlugView*>(view), &id);
      }
      release(h3);
    }
  });
  if (menu == nullptr || menu->vtbl == nullptr) return ErrNotImplemented();
  // The handler is not held while the menu is up: a host may run the menu
  // modally and change the plug-in from it.
  const vst3::tresult r = menu->vtbl->popup != nullptr ? menu->vtbl->popup(menu, x, y)
                                                       : vst3::kNotImplemented;
  release(menu);
  return r == vst3::kResultOk ? Error() : Error::New("host context menu popup returned " +
                                                     std::to_string(r));
}

}  // namespace tessel::plugin
