// The host's IPlugFrame. It offers its Linux IRunLoop (a separate double,
// run_loop.h) through queryInterface unless switched off, records resize
// requests, and can run a step of the host's own inside resizeView (answer
// with onSize, release the view, drop the frame).
#pragma once

#include <functional>
#include <vector>

#include "support/host_object.h"
#include "support/run_loop.h"
#include "vst3/view.h"

namespace testhost {

class PlugFrame : public HostObject {
 public:
  struct Options {
    bool offerRunLoop = true;
    vst3::tresult resizeResult = vst3::kResultOk;
  };

  struct Resize {
    vst3::IPlugView* view;
    vst3::ViewRect rect;
  };

  PlugFrame() : PlugFrame(Options{}) {}
  explicit PlugFrame(Options options);

  vst3::IPlugFrame* get() { return frame_.get(); }
  RunLoop& runLoop() { return runLoop_; }
  Options& options() { return options_; }

  const std::vector<Resize>& Resizes() const { return resizes_; }
  // Runs inside every resizeView call, before it answers.
  std::function<void(vst3::IPlugView* view, const vst3::ViewRect& rect)> duringResize;

  vst3::tresult QueryInterfaceImpl(const uint8_t* iid, void** obj);

 private:
  static vst3::tresult ResizeView(void* self, vst3::IPlugView* view, vst3::ViewRect* newSize);

  Options options_;
  Face<vst3::IPlugFrame> frame_;
  RunLoop runLoop_;
  std::vector<Resize> resizes_;
};

}  // namespace testhost
