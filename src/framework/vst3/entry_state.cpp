// Component and controller state entry points: they move the state between
// the host's stream and the component. Host main thread (normally).
#include <vector>

#include "framework/param/registry.h"
#include "framework/plugin/state_processor.h"
#include "framework/state/io.h"
#include "framework/vst3/boundary.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/stream.h"
#include "framework/vst3/wrapper.h"

namespace tessel::plugin {

using vst3::kResultFalse;
using vst3::kResultOk;

namespace {

Processor* processorOf(componentWrapper& w) {
  return w.impl() != nullptr ? w.impl()->processor() : nullptr;
}

EditorStateProvider* editorState(componentWrapper& w) {
  return w.impl() != nullptr ? w.impl()->capabilities().EditorState : nullptr;
}

// The parameters' normalized values, in registry order.
std::vector<double> parameterValues(componentWrapper& w) {
  std::vector<double> values;
  Processor* p = processorOf(w);
  param::Registry* r = p != nullptr ? p->GetParameters() : nullptr;
  if (r == nullptr) return values;
  for (const param::Parameter* param : r->All()) values.push_back(param->GetNormalized());
  return values;
}

// IComponent::setState: the whole stream from its current position, then
// the load. When the load changed a value the host is told to re-read them
// all, in the same restart as a latency that the load changed. A load that
// changes nothing (hosts hand a fresh instance its own state) says nothing:
// a host may forward re-read values to processing later, where they would
// undo a program chosen in between.
vst3::tresult setComponentState(componentWrapper& w, vst3::IBStream* stream) {
  if (stream == nullptr) return kResultFalse;
  Result<std::vector<uint8_t>> bytes = vst3io::StreamWrapper(stream).ReadAll();
  if (!bytes) return kResultFalse;
  const bool watchLatency =
      w.impl() != nullptr && w.impl()->capabilities().LatencyChange != nullptr;
  const int32_t latencyBefore = watchLatency ? w.component()->GetLatencySamples() : 0;
  const std::vector<double> before = parameterValues(w);
  if (w.component()->SetState(*bytes)) return kResultFalse;
  int32_t flags = 0;
  if (parameterValues(w) != before) flags |= vst3::kParamValuesChanged;
  if (watchLatency && w.component()->GetLatencySamples() != latencyBefore) {
    flags |= vst3::kLatencyChanged;
  }
  if (flags != 0) w.notifyRestart(flags);
  return kResultOk;
}

// The bytes in one write; a host that takes fewer fails the call.
vst3::tresult writeState(vst3::IBStream* stream, const std::vector<uint8_t>& bytes) {
  vst3io::StreamWrapper out(stream);
  return toResult(state::WriteAll(out, bytes));
}

vst3::tresult getComponentState(componentWrapper& w, vst3::IBStream* stream) {
  if (stream == nullptr) return kResultFalse;
  Result<std::vector<uint8_t>> bytes = w.component()->GetState();
  if (!bytes) return kResultFalse;
  return writeState(stream, *bytes);
}

}  // namespace

vst3::tresult FwComponentSetState(Handle handle, vst3::IBStream* stream) {
  return withInstance("FwComponentSetState", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) { return setComponentState(w, stream); });
}

vst3::tresult FwComponentGetState(Handle handle, vst3::IBStream* stream) {
  return withInstance("FwComponentGetState", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) { return getComponentState(w, stream); });
}

vst3::tresult FwEditControllerSetComponentState(Handle handle, vst3::IBStream* stream) {
  return withInstance("FwEditControllerSetComponentState", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) {
                        w.traceHostCall("IEditController.setComponentState");
                        return setComponentState(w, stream);
                      });
}

vst3::tresult FwEditControllerSetState(Handle handle, vst3::IBStream* stream) {
  return withInstance("FwEditControllerSetState", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        w.traceHostCall("IEditController.setState");
                        EditorStateProvider* editor = editorState(w);
                        if (editor == nullptr) return setComponentState(w, stream);
                        if (stream == nullptr) return kResultFalse;
                        auto bytes = vst3io::StreamWrapper(stream).ReadAll();
                        if (!bytes) return kResultFalse;
                        state::BytesReader r(*bytes);
                        return toResult(editor->LoadEditorState(r));
                      });
}

vst3::tresult FwEditControllerGetState(Handle handle, vst3::IBStream* stream) {
  return withInstance("FwEditControllerGetState", handle, kResultFalse, kResultFalse,
                      [&](componentWrapper& w) -> vst3::tresult {
                        w.traceHostCall("IEditController.getState");
                        EditorStateProvider* editor = editorState(w);
                        if (editor == nullptr) return getComponentState(w, stream);
                        state::BufferWriter buf;
                        if (editor->SaveEditorState(buf)) return kResultFalse;
                        return writeState(stream, buf.Bytes());
                      });
}

}  // namespace tessel::plugin
