// Plug view entry points. The binary view object has checked its arguments;
// each entry finds the view bridge by its handle (an unknown one answers
// kResultFalse) and calls it inside the exception boundary.
#include <memory>
#include <string_view>

#include "framework/vst3/boundary.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/wrapper.h"
#include "framework/vst3/wrapper_view.h"

namespace tessel::plugin {

// The editor contract's platform text and modifier bits are VST 3's: the
// host's platform type, key codes and modifiers pass to the editor unchanged.
static_assert(kEditorPlatformX11 == std::string_view(vst3::kPlatformTypeX11EmbedWindowID));
// onKey copies the modifiers into EditorKey without translating them. If one of these four bits
// differed, the build would stop instead of the editor seeing the wrong modifier key.
static_assert(kEditorModShift == vst3::kShiftKey);
static_assert(kEditorModAlternate == vst3::kAlternateKey);
static_assert(kEditorModCommand == vst3::kCommandKey);
static_assert(kEditorModControl == vst3::kControlKey);

namespace {

using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::tresult;

// Shared path of the view entries that return a result. The local shared_ptr keeps the bridge
// alive until body returns, even if the call leads to the view being released meanwhile. An
// unknown handle and a caught exception both answer kResultFalse.
template <typename F>
tresult withView(const char* entryPoint, Handle handle, F&& body) noexcept {
  return recoverPanicResult<tresult>(entryPoint, kResultFalse, [&]() -> tresult {
    std::shared_ptr<editorViewBridge> b = lookupView(handle);
    if (!b) return kResultFalse;
    return body(*b);
  });
}

// The editor's optional interface I while the view is attached, else null.
template <class I>
I* attachedAs(editorViewBridge& b, const std::shared_ptr<EditorView>& v) {
  // The result is a raw pointer into the editor, so it is valid only as long as the caller holds
  // its own copy in v. An empty v needs no test, since dynamic_cast of null gives null.
  if (b.attachment != editorAttached) return nullptr;
  return dynamic_cast<I*>(v.get());
}

// Key down and key up differ only in the flag handed to OnKey and in the entry point name.
tresult onKey(const char* entryPoint, Handle view, vst3::char16 key, int16_t keyCode,
              int16_t modifiers, bool down) {
  return withView(entryPoint, view, [&](editorViewBridge& b) {
    // A copy, not a reference: the editor may get its view closed from inside OnKey, and the copy
    // keeps the object alive until that call has returned.
    std::shared_ptr<EditorView> v = b.view;
    auto* input = attachedAs<EditorInput>(b, v);
    if (input == nullptr) return kResultFalse;
    const EditorKey k{static_cast<uint16_t>(key), keyCode, modifiers};
    // The editor's answer goes back to the host: kResultOk means the key was used, kResultFalse
    // leaves it to the host.
    return input->OnKey(k, down) ? kResultOk : kResultFalse;
  });
}

}  // namespace

// Takes an instance handle and returns a handle of another kind, one for the view table. Each
// refusal returns 0 before anything is registered, and the bridge and editor are then freed by
// their smart pointers.
Handle FwEditControllerCreateView(Handle handle, void* native, uint8_t* scalable) {
  return withInstance<Handle>(
      "FwEditControllerCreateView", handle, 0, 0, [&](componentWrapper& w) -> Handle {
        componentImpl* impl = w.impl();
        if (impl == nullptr || native == nullptr) return 0;
        // The bridge has to exist before the editor, because the context passed to CreateView is
        // built from it. Its rect, view and native pointer are filled in only once the editor has
        // proved usable.
        auto bridge = std::make_shared<editorViewBridge>(impl);
        std::unique_ptr<EditorView> editor =
            impl->CreateView("editor", editorViewBridge::newContext(w, bridge));
        if (!editor) return 0;
        const EditorSize size = editor->InitialSize();
        if (size.Width < 1 || size.Height < 1) return 0;
        // The origin is 0, so right and bottom equal width and height: a 640 by 480 editor gives
        // {0, 0, 640, 480}.
        bridge->rect = {0, 0, size.Width, size.Height};
        // Has to be read before the move below, which leaves editor null; the cast would then
        // always fail.
        const bool canScale = dynamic_cast<ScalableEditor*>(editor.get()) != nullptr;
        bridge->view = std::move(editor);
        bridge->native = native;
        // Registered last, so a lookup through the handle finds a bridge that already has its
        // editor and size.
        const Handle h = viewHandles().Register(bridge);
        if (scalable != nullptr) *scalable = canScale ? 1 : 0;
        return h;
      });
}

void FwPlugViewDestroy(Handle view) {
  recoverPanic("FwPlugViewDestroy", [&] {
    std::shared_ptr<editorViewBridge> b = lookupView(view);
    // destroy also receives the handle. The local b keeps the bridge alive until destroy returns,
    // and an unknown handle does nothing.
    if (b) b->destroy(view);
  });
}

void FwPlugViewTimerTick(Handle tick) {
  recoverPanic("FwPlugViewTimerTick", [&] {
    // The copy keeps the tick (and its editor) alive even if the tick stops
    // its own timer or gets its view released.
    std::shared_ptr<timerTick> t = std::dynamic_pointer_cast<timerTick>(viewHandles().Lookup(tick));
    // Ticks are looked up in the same table that holds the view bridges, so the cast above yields
    // null for a handle registered as another type, just as for an unknown one.
    if (t && t->tick) t->tick();
  });
}

tresult FwPlugViewIsPlatformTypeSupported(Handle view, vst3::FIDString type) {
  return withView("FwPlugViewIsPlatformTypeSupported", view, [&](editorViewBridge& b) {
    std::shared_ptr<EditorView> v = b.view;
    // The null test on type must precede the string_view, whose constructor reads up to the
    // terminator. Attachment is not required, as hosts ask this before they attach.
    if (!v || type == nullptr) return kResultFalse;
    return v->SupportsPlatform(std::string_view(type)) ? kResultOk : kResultFalse;
  });
}

tresult FwPlugViewAttached(Handle view, void* parent, vst3::FIDString type) {
  return withView("FwPlugViewAttached", view, [&](editorViewBridge& b) {
    // The parent window is opaque here: the pointer is passed on as an integer and not
    // dereferenced.
    return toResult(b.attach(std::string_view(type), reinterpret_cast<uintptr_t>(parent)));
  });
}

tresult FwPlugViewRemoved(Handle view) {
  return withView("FwPlugViewRemoved", view,
                  [&](editorViewBridge& b) { return toResult(b.remove()); });
}

tresult FwPlugViewOnWheel(Handle view, float distance) {
  return withView("FwPlugViewOnWheel", view, [&](editorViewBridge& b) {
    std::shared_ptr<EditorView> v = b.view;
    auto* input = attachedAs<EditorInput>(b, v);
    if (input == nullptr) return kResultFalse;
    return input->OnWheel(distance) ? kResultOk : kResultFalse;
  });
}

tresult FwPlugViewOnKeyDown(Handle view, vst3::char16 key, int16_t keyCode, int16_t modifiers) {
  return onKey("FwPlugViewOnKeyDown", view, key, keyCode, modifiers, true);
}

tresult FwPlugViewOnKeyUp(Handle view, vst3::char16 key, int16_t keyCode, int16_t modifiers) {
  return onKey("FwPlugViewOnKeyUp", view, key, keyCode, modifiers, false);
}

// Answers from the rectangle stored in the bridge, without asking the editor. It therefore works
// before attachment, since creation has already stored the initial size.
tresult FwPlugViewGetSize(Handle view, vst3::ViewRect* size) {
  return withView("FwPlugViewGetSize", view, [&](editorViewBridge& b) {
    if (size == nullptr) return vst3::kInvalidArgument;
    *size = b.rect;
    return kResultOk;
  });
}

tresult FwPlugViewOnSize(Handle view, const vst3::ViewRect* size) {
  return withView("FwPlugViewOnSize", view, [&](editorViewBridge& b) {
    if (size == nullptr) return vst3::kInvalidArgument;
    return b.onSize(*size);
  });
}

tresult FwPlugViewOnFocus(Handle view, vst3::TBool state) {
  return withView("FwPlugViewOnFocus", view, [&](editorViewBridge& b) {
    std::shared_ptr<EditorView> v = b.view;
    auto* input = attachedAs<EditorInput>(b, v);
    if (input == nullptr) return kResultFalse;
    // OnFocus yields no answer to map, so unlike keys and the wheel, an attached editor with
    // EditorInput reports kResultOk. Any nonzero state counts as focus gained.
    input->OnFocus(state != 0);
    return kResultOk;
  });
}

tresult FwPlugViewCanResize(Handle view) {
  return withView("FwPlugViewCanResize", view, [&](editorViewBridge& b) {
    std::shared_ptr<EditorView> v = b.view;
    // Resizing is a matter of the editor's type, not of its state: implementing ResizableEditor is
    // enough, attached or not.
    return dynamic_cast<ResizableEditor*>(v.get()) != nullptr ? kResultOk : kResultFalse;
  });
}

tresult FwPlugViewCheckSizeConstraint(Handle view, vst3::ViewRect* rect) {
  return withView("FwPlugViewCheckSizeConstraint", view, [&](editorViewBridge& b) {
    if (rect == nullptr) return vst3::kInvalidArgument;
    // The rectangle is passed by reference to the host's own record, so an adjustment made by the
    // bridge reaches the host directly.
    return b.checkSizeConstraint(*rect);
  });
}

tresult FwPlugViewSetContentScaleFactor(Handle view, float factor) {
  return withView("FwPlugViewSetContentScaleFactor", view, [&](editorViewBridge& b) {
    std::shared_ptr<EditorView> v = b.view;
    auto* scalable = dynamic_cast<ScalableEditor*>(v.get());
    if (scalable == nullptr) return kResultFalse;
    // The scale must be applied before the size is taken again below, and a factor that the editor
    // refuses leaves the stored rectangle alone.
    const tresult r = toResult(scalable->SetScaleFactor(factor));
    // Detached, nobody confirms a size with onSize: getSize answers the
    // size the editor will ask for when it is attached.
    if (r == kResultOk && b.attachment == editorDetached) b.takeInitialSize();
    return r;
  });
}

}  // namespace tessel::plugin
