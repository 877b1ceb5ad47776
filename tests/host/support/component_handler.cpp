/*
 * Plays the host's side of the component handler for tests, offering a plug-in several handler
 * interfaces and a context menu through C-style function tables. A call through a table lands in a
 * static function, which finds its object from the interface pointer and passes a description of
 * the call to Record. Record logs it under a lock, runs the test's callback and returns the result
 * chosen in the options. Tests read the log as copies, so they can look while other threads are
 * still calling.
 */
#include "support/component_handler.h"

#include <algorithm>

namespace testhost {
namespace {

using Self = ComponentHandler;
using H1 = vst3::IComponentHandler;
using H2 = vst3::IComponentHandler2;
using UH = vst3::IUnitHandler;
using H3 = vst3::IComponentHandler3;
using CM = vst3::IContextMenu;

}  // namespace

// The tables are constant and shared by all instances; each face pairs a table with this object's
// address, from which the static functions find their way back. The object must therefore stay
// where it was built, since a copied face would still point to the old one.
ComponentHandler::ComponentHandler(Options options) : options_(options) {
  static constexpr vst3::IComponentHandlerVtbl kHandler = {
      .queryInterface = Unknown<Self, H1>::queryInterface,
      .addRef = Unknown<Self, H1>::addRef,
      .release = Unknown<Self, H1>::release,
      .beginEdit = &BeginEdit,
      .performEdit = &PerformEdit,
      .endEdit = &EndEdit,
      .restartComponent = &RestartComponent,
  };
  static constexpr vst3::IComponentHandler2Vtbl kHandler2 = {
      .queryInterface = Unknown<Self, H2>::queryInterface,
      .addRef = Unknown<Self, H2>::addRef,
      .release = Unknown<Self, H2>::release,
      .setDirty = &SetDirty,
      .requestOpenEditor = &RequestOpenEditor,
      .startGroupEdit = &StartGroupEdit,
      .finishGroupEdit = &FinishGroupEdit,
  };
  static constexpr vst3::IUnitHandlerVtbl kUnit = {
      .queryInterface = Unknown<Self, UH>::queryInterface,
      .addRef = Unknown<Self, UH>::addRef,
      .release = Unknown<Self, UH>::release,
      .notifyUnitSelection = &NotifyUnitSelection,
      .notifyProgramListChange = &NotifyProgramListChange,
  };
  static constexpr vst3::IComponentHandler3Vtbl kHandler3 = {
      .queryInterface = Unknown<Self, H3>::queryInterface,
      .addRef = Unknown<Self, H3>::addRef,
      .release = Unknown<Self, H3>::release,
      .createContextMenu = &CreateContextMenu,
  };
  handler3_ = {{&kHandler3}, this};
  handler_ = {{&kHandler}, this};
  handler2_ = {{&kHandler2}, this};
  unit_ = {{&kUnit}, this};
}

// Only the basic handler is always offered. An interface switched off in the options is answered
// like an unknown one, which lets a test play a host that lacks it.
vst3::tresult ComponentHandler::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  // FUnknown is answered with the same face each time, as COM identity requires: two such pointers
  // are equal exactly when the object is the same.
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, H1::iid)) {
    return Hand(*this, handler_, obj);
  }
  if (options_.offerHandler2 && vst3::iid_equal(iid, H2::iid)) return Hand(*this, handler2_, obj);
  if (options_.offerUnitHandler && vst3::iid_equal(iid, UH::iid)) return Hand(*this, unit_, obj);
  if (options_.offerHandler3 && vst3::iid_equal(iid, H3::iid)) return Hand(*this, handler3_, obj);
  *obj = nullptr;
  return vst3::kNoInterface;
}

std::vector<ComponentHandler::Call> ComponentHandler::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<ComponentHandler::Call> ComponentHandler::CallsOf(Kind kind) const {
  std::vector<Call> out;
  // Walks a copy made under the lock, so moving entries out of it leaves the log itself intact.
  for (Call& c : Calls()) {
    if (c.kind == kind) out.push_back(std::move(c));
  }
  return out;
}

size_t ComponentHandler::Count(Kind kind) const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.kind == kind; }));
}

void ComponentHandler::Clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

// Every recorded call passes through here, and it is logged even when the configured result is a
// failure.
vst3::tresult ComponentHandler::Record(Call call, vst3::tresult result) {
  {
    std::lock_guard lock(mu_);
    calls_.push_back(call);
  }
  // Runs after the entry is stored, so the callback finds its own call in the log, and after the
  // lock is released, so it may use Calls, Count or Clear or set off another recorded call without
  // locking the mutex twice.
  if (OnCall) OnCall(call);
  return result;
}

vst3::tresult ComponentHandler::BeginEdit(void* self, vst3::ParamID id) {
  // self is the address of one face, not of the handler. The interface named here must be the one
  // whose table holds this function, or the wrong owner would be worked out.
  auto* h = OwnerOf<Self, H1>(self);
  return h->Record({.kind = Kind::kBeginEdit, .id = id}, h->options_.editResult);
}

vst3::tresult ComponentHandler::PerformEdit(void* self, vst3::ParamID id, vst3::ParamValue value) {
  auto* h = OwnerOf<Self, H1>(self);
  return h->Record({.kind = Kind::kPerformEdit, .id = id, .value = value}, h->options_.editResult);
}

vst3::tresult ComponentHandler::EndEdit(void* self, vst3::ParamID id) {
  auto* h = OwnerOf<Self, H1>(self);
  return h->Record({.kind = Kind::kEndEdit, .id = id}, h->options_.editResult);
}

vst3::tresult ComponentHandler::RestartComponent(void* self, int32_t flags) {
  auto* h = OwnerOf<Self, H1>(self);
  return h->Record({.kind = Kind::kRestartComponent, .flags = flags}, h->options_.restartResult);
}

vst3::tresult ComponentHandler::SetDirty(void* self, vst3::TBool state) {
  auto* h = OwnerOf<Self, H2>(self);
  // Any nonzero TBool counts as true, not just 1.
  return h->Record({.kind = Kind::kSetDirty, .state = state != 0}, h->options_.setDirtyResult);
}

vst3::tresult ComponentHandler::RequestOpenEditor(void* self, vst3::FIDString name) {
  // A null name is logged as an empty one, so the log does not tell the two apart.
  auto* h = OwnerOf<Self, H2>(self);
  return h->Record({.kind = Kind::kRequestOpenEditor, .name = name != nullptr ? name : ""},
                   vst3::kResultOk);
}

vst3::tresult ComponentHandler::StartGroupEdit(void* self) {
  return OwnerOf<Self, H2>(self)->Record({.kind = Kind::kStartGroupEdit}, vst3::kResultOk);
}

vst3::tresult ComponentHandler::FinishGroupEdit(void* self) {
  return OwnerOf<Self, H2>(self)->Record({.kind = Kind::kFinishGroupEdit}, vst3::kResultOk);
}

vst3::tresult ComponentHandler::NotifyUnitSelection(void* self, vst3::UnitID unit) {
  // Units and program lists share the field listOrUnit; the kind says which of them the number is.
  return OwnerOf<Self, UH>(self)->Record({.kind = Kind::kNotifyUnitSelection, .listOrUnit = unit},
                                         vst3::kResultOk);
}

vst3::tresult ComponentHandler::NotifyProgramListChange(void* self, vst3::ProgramListID list,
                                                        int32_t programIndex) {
  auto* h = OwnerOf<Self, UH>(self);
  return h->Record(
      {.kind = Kind::kNotifyProgramListChange, .listOrUnit = list, .programIndex = programIndex},
      h->options_.programListChangeResult);
}

vst3::IContextMenu* ComponentHandler::CreateContextMenu(void* self, vst3::IPlugView* view,
                                                       const vst3::ParamID* id) {
  auto* h = OwnerOf<Self, H3>(self);
  // A null id means the menu is not for a parameter. It is logged as 0, which can also be a real
  // parameter ID, so hasID has to be checked first. The request is logged even when no menu is
  // made.
  h->Record({.kind = Kind::kCreateContextMenu,
             .id = id != nullptr ? *id : 0,
             .view = view,
             .hasID = id != nullptr},
            vst3::kResultOk);
  if (!h->options_.makeMenu) return nullptr;
  // The returned pointer carries a reference that the caller must release. It is the same menu
  // object on each call, held as a member of the handler.
  h->menu_.AddRefImpl();
  return h->menu_.get();
}

// Set up like the handler, with one table and one face. The owner is kept by reference so that
// popups are written to the handler's log, which means the menu must not outlive it.
ComponentHandler::ContextMenu::ContextMenu(ComponentHandler& owner) : owner_(owner) {
  using Menu = ComponentHandler::ContextMenu;
  static constexpr vst3::IContextMenuVtbl kMenu = {
      .queryInterface = Unknown<Menu, CM>::queryInterface,
      .addRef = Unknown<Menu, CM>::addRef,
      .release = Unknown<Menu, CM>::release,
      .getItemCount = &GetItemCount,
      .getItem = &GetItem,
      .addItem = &AddItem,
      .removeItem = &RemoveItem,
      .popup = &Popup,
  };
  face_ = {{&kMenu}, this};
}

vst3::tresult ComponentHandler::ContextMenu::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, CM::iid)) {
    return Hand(*this, face_, obj);
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

// Items are accepted by AddItem but not kept, so the count stays 0 and GetItem has nothing to
// return.
int32_t ComponentHandler::ContextMenu::GetItemCount(void*) { return 0; }
vst3::tresult ComponentHandler::ContextMenu::GetItem(void*, int32_t, vst3::IContextMenuItem*,
                                                     vst3::IContextMenuTarget**) {
  return vst3::kResultFalse;
}
vst3::tresult ComponentHandler::ContextMenu::AddItem(void*, const vst3::IContextMenuItem*,
                                                     vst3::IContextMenuTarget*) {
  return vst3::kResultOk;
}
vst3::tresult ComponentHandler::ContextMenu::RemoveItem(void*, const vst3::IContextMenuItem*,
                                                        vst3::IContextMenuTarget*) {
  return vst3::kResultOk;
}
// Returns at once with only the position logged: nothing is shown, and no item's target is called.
vst3::tresult ComponentHandler::ContextMenu::Popup(void* self, int32_t x, int32_t y) {
  auto* m = OwnerOf<ComponentHandler::ContextMenu, CM>(self);
  return m->owner_.Record({.kind = Kind::kContextMenuPopup, .x = x, .y = y}, vst3::kResultOk);
}

}  // namespace testhost
