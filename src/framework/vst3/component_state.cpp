// componentImpl's state save and load: the framework's state stream over the
// processor's parameter registry, with the processor's custom block when it
// keeps one. Host main thread, while the audio thread may be processing.
#include <optional>
#include <thread>

#include "framework/plugin/state_processor.h"
#include "framework/state/manager.h"
#include "framework/vst3/component.h"
#include "framework/vst3/programs.h"

namespace tessel::plugin {

namespace {

// A fresh manager per save or load, with the processor's custom block when it
// keeps one (found when the instance was built).
Result<state::Manager> stateManager(Processor* processor, StatefulProcessor* stateful) {
  if (processor == nullptr) return Fail(Error::New("component has no processor"));
  param::Registry* registry = processor->GetParameters();
  if (registry == nullptr) return Fail(Error::New("processor has no parameter registry"));
  state::Manager m(registry);
  if (stateful != nullptr) {
    m.SetCustomSaveFunc([stateful](state::Writer& w) { return stateful->SaveCustomState(w); });
    m.SetCustomLoadFunc([stateful](state::Reader& r) { return stateful->LoadCustomState(r); });
  }
  return m;
}

// Saves that a program switch overlapped before one holds switches off.
constexpr int kOptimisticSaves = 4;

Result<std::vector<uint8_t>> save(const state::Manager& m) {
  state::BufferWriter w;
  if (Error err = m.Save(w)) return Fail(err);
  return w.Take();
}

}  // namespace

// A load writes the parameters, the selector among them, and the plug-in's
// custom block one after the other: no program switch may run in between,
// or it would store the previous state's values into the loaded slots or
// move the loaded controls half way. The audio thread leaves the switches
// due meanwhile for a later block; a successful load drops them, as it does
// a pending choice: the loaded selector names the program.
Error componentImpl::SetState(std::span<const uint8_t> bytes) {
  traceHostCall(hostCallObserver_, "IComponent.setState", static_cast<int64_t>(bytes.size()));
  Result<state::Manager> m = stateManager(processor_.get(), caps_.Stateful);
  if (!m) return Wrap("set component state", m.error());
  {
    std::optional<factoryPrograms::switchHold> hold;
    if (programs_) hold.emplace(*programs_);
    state::BytesReader r(bytes);
    if (Error err = m->Load(r)) return Wrap("set component state", err);
    if (programs_) programs_->dropPending();
  }
  if (programs_) programs_->refresh();
  return Error();
}

// A saved state is one picture: the controls, the selector and the custom
// block of one moment, never half of a program switch. A save that a switch
// overlapped is made again; after a few, switches are held off for one.
Result<std::vector<uint8_t>> componentImpl::GetState() {
  traceHostCall(hostCallObserver_, "IComponent.getState");
  Result<state::Manager> m = stateManager(processor_.get(), caps_.Stateful);
  if (!m) return Fail(Wrap("get component state", m.error()));
  Result<std::vector<uint8_t>> bytes;
  if (programs_) {
    for (int attempt = 0; attempt < kOptimisticSaves; ++attempt) {
      const uint64_t before = programs_->switchCount();
      if (before & 1) {
        std::this_thread::yield();
        continue;
      }
      bytes = save(*m);
      if (!bytes) return Fail(Wrap("get component state", bytes.error()));
      if (programs_->switchCount() == before) return bytes;
    }
  }
  {
    std::optional<factoryPrograms::switchHold> hold;
    if (programs_) hold.emplace(*programs_);
    bytes = save(*m);
  }
  if (!bytes) return Fail(Wrap("get component state", bytes.error()));
  return bytes;
}

// The controller shares the component's registry: its component state is
// the component's own.
Error componentImpl::SetComponentState(std::span<const uint8_t> bytes) { return SetState(bytes); }

}  // namespace tessel::plugin
