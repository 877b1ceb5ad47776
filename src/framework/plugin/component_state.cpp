// componentImpl's state save and load: the framework's state stream over the
// processor's parameter registry, with the processor's custom block when it
// keeps one. Host main thread, while the audio thread may be processing.
#include "framework/plugin/component.h"
#include "framework/plugin/programs.h"
#include "framework/plugin/state_processor.h"
#include "framework/state/manager.h"

namespace tessel::plugin {

namespace {

// A fresh manager per save or load: the capabilities are probed each time.
Result<state::Manager> stateManager(Processor* processor) {
  if (processor == nullptr) return Fail(Error::New("component has no processor"));
  param::Registry* registry = processor->GetParameters();
  if (registry == nullptr) return Fail(Error::New("processor has no parameter registry"));
  state::Manager m(registry);
  if (auto* stateful = dynamic_cast<StatefulProcessor*>(processor)) {
    m.SetCustomSaveFunc([stateful](state::Writer& w) { return stateful->SaveCustomState(w); });
    m.SetCustomLoadFunc([stateful](state::Reader& r) { return stateful->LoadCustomState(r); });
  }
  return m;
}

}  // namespace

Error componentImpl::SetState(std::span<const uint8_t> bytes) {
  traceHostCall(hostCallObserver_, "IComponent.setState", static_cast<int64_t>(bytes.size()));
  Result<state::Manager> m = stateManager(processor_.get());
  if (!m) return Wrap("set component state", m.error());
  state::BytesReader r(bytes);
  if (Error err = m->Load(r)) return Wrap("set component state", err);
  if (programs_) programsStateLoaded(*programs_);
  return Error();
}

Result<std::vector<uint8_t>> componentImpl::GetState() {
  traceHostCall(hostCallObserver_, "IComponent.getState");
  Result<state::Manager> m = stateManager(processor_.get());
  if (!m) return Fail(Wrap("get component state", m.error()));
  state::BufferWriter w;
  if (Error err = m->Save(w)) return Fail(Wrap("get component state", err));
  return w.Take();
}

// The controller shares the component's registry: its component state is
// the component's own.
Error componentImpl::SetComponentState(std::span<const uint8_t> bytes) { return SetState(bytes); }

}  // namespace tessel::plugin
