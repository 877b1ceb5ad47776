// The host's component handler: IComponentHandler, optionally
// IComponentHandler2, IComponentHandler3 and IUnitHandler on the same object. Every call is
// recorded (thread-safe: the module may call from any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/host_object.h"
#include "vst3/contextmenu.h"
#include "vst3/controller.h"
#include "vst3/unit.h"

namespace testhost {

class ComponentHandler : public HostObject {
 public:
  enum class Kind {
    kBeginEdit,
    kPerformEdit,
    kEndEdit,
    kRestartComponent,
    kSetDirty,
    kRequestOpenEditor,
    kStartGroupEdit,
    kFinishGroupEdit,
    kNotifyUnitSelection,
    kNotifyProgramListChange,
    kCreateContextMenu,
    kContextMenuPopup,
  };

  struct Call {
    Kind kind;
    vst3::ParamID id = 0;      // edits
    double value = 0;          // performEdit
    int32_t flags = 0;         // restartComponent
    bool state = false;        // setDirty
    std::string name;          // requestOpenEditor
    int32_t listOrUnit = 0;    // notifyProgramListChange list, notifyUnitSelection unit
    int32_t programIndex = 0;  // notifyProgramListChange
    void* view = nullptr;      // createContextMenu's view
    bool hasID = false;        // createContextMenu: a parameter was named (in `id`)
    int32_t x = 0, y = 0;      // popup
  };

  struct Options {
    bool offerHandler2 = true;                   // answer queryInterface for IComponentHandler2
    bool offerUnitHandler = true;                // answer queryInterface for IUnitHandler
    bool offerHandler3 = false;                  // answer queryInterface for IComponentHandler3
    bool makeMenu = true;                        // createContextMenu answers a menu
    vst3::tresult editResult = vst3::kResultOk;  // begin/perform/endEdit
    vst3::tresult restartResult = vst3::kResultOk;
    vst3::tresult setDirtyResult = vst3::kResultOk;
    vst3::tresult programListChangeResult = vst3::kResultOk;
  };

  ComponentHandler() : ComponentHandler(Options{}) {}
  explicit ComponentHandler(Options options);

  vst3::IComponentHandler* get() { return handler_.get(); }
  vst3::IComponentHandler2* handler2() { return handler2_.get(); }
  vst3::IUnitHandler* unitHandler() { return unit_.get(); }

  // The menu createContextMenu hands out, with a reference for the module.
  class ContextMenu : public HostObject {
   public:
    explicit ContextMenu(ComponentHandler& owner);
    vst3::IContextMenu* get() { return face_.get(); }
    vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

   private:
    static int32_t GetItemCount(void*);
    static vst3::tresult GetItem(void*, int32_t, vst3::IContextMenuItem*,
                                 vst3::IContextMenuTarget**);
    static vst3::tresult AddItem(void*, const vst3::IContextMenuItem*, vst3::IContextMenuTarget*);
    static vst3::tresult RemoveItem(void*, const vst3::IContextMenuItem*,
                                    vst3::IContextMenuTarget*);
    static vst3::tresult Popup(void* self, int32_t x, int32_t y);

    ComponentHandler& owner_;
    Face<vst3::IContextMenu> face_;
  };
  ContextMenu& menu() { return menu_; }

  // Runs after each call is recorded, on the module's thread: a host calling
  // back into the module from inside a notification. Set it before handing
  // the handler to the module.
  std::function<void(const Call&)> OnCall;

  std::vector<Call> Calls() const;
  std::vector<Call> CallsOf(Kind kind) const;
  size_t Count(Kind kind) const;
  void Clear();

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  vst3::tresult Record(Call call, vst3::tresult result);

  static vst3::tresult BeginEdit(void* self, vst3::ParamID id);
  static vst3::tresult PerformEdit(void* self, vst3::ParamID id, vst3::ParamValue value);
  static vst3::tresult EndEdit(void* self, vst3::ParamID id);
  static vst3::tresult RestartComponent(void* self, int32_t flags);
  static vst3::tresult SetDirty(void* self, vst3::TBool state);
  static vst3::tresult RequestOpenEditor(void* self, vst3::FIDString name);
  static vst3::tresult StartGroupEdit(void* self);
  static vst3::tresult FinishGroupEdit(void* self);
  static vst3::tresult NotifyUnitSelection(void* self, vst3::UnitID unit);
  static vst3::tresult NotifyProgramListChange(void* self, vst3::ProgramListID list,
                                               int32_t programIndex);
  static vst3::IContextMenu* CreateContextMenu(void* self, vst3::IPlugView* view,
                                               const vst3::ParamID* id);

  const Options options_;
  Face<vst3::IComponentHandler> handler_;
  Face<vst3::IComponentHandler2> handler2_;
  Face<vst3::IUnitHandler> unit_;
  Face<vst3::IComponentHandler3> handler3_;
  ContextMenu menu_{*this};
  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

}  // namespace testhost
