/*
 * Answers a view's interface queries and resize requests as a host's frame would, with the
 * vtable's static functions finding their object through the owner pointer kept in the face.
 */
#include "support/plug_frame.h"

#include "support/ref.h"

namespace testhost {
namespace {

using Self = PlugFrame;
using F = vst3::IPlugFrame;

}  // namespace

PlugFrame::PlugFrame(Options options) : options_(options) {
  static constexpr vst3::IPlugFrameVtbl kFrame = {
      .queryInterface = Unknown<Self, F>::queryInterface,
      .addRef = Unknown<Self, F>::addRef,
      .release = Unknown<Self, F>::release,
      .resizeView = &ResizeView,
  };
  frame_ = {{&kFrame}, this};
}

vst3::tresult PlugFrame::QueryInterfaceImpl(const uint8_t* iid, void** obj) {
  if (obj == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::iid_equal(iid, vst3::FUnknown::iid) || vst3::iid_equal(iid, F::iid)) {
    return Hand(*this, frame_, obj);
  }
  if (options_.offerRunLoop && vst3::iid_equal(iid, vst3::IRunLoop::iid)) {
    // The run loop counts its own references, so handing it out does not show in the frame's
    // count.
    return runLoop_.QueryInterfaceImpl(iid, obj);
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

vst3::tresult PlugFrame::ResizeView(void* self, vst3::IPlugView* view, vst3::ViewRect* newSize) {
  auto* f = OwnerOf<Self, F>(self);
  if (newSize == nullptr) return vst3::kInvalidArgument;
  // Logged before duringResize runs, so the callback already finds this request in Resizes(). The
  // answer is read after the callback, which can therefore still change resizeResult.
  f->resizes_.push_back({view, *newSize});
  if (f->duringResize) f->duringResize(view, *newSize);
  return f->options_.resizeResult;
}

}  // namespace testhost
