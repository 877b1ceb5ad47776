// componentImpl's edit-controller operations. Every parameter call resolves
// to the processor's registry; there is no controller-side copy of the
// values. Host UI thread (or the editor's timer on it).
#include <algorithm>
#include <cmath>

#include "framework/param/flags.h"
#include "framework/param/registry.h"
#include "framework/plugin/host_call_observer.h"
#include "framework/vst3/component.h"
#include "framework/vst3/programs.h"
#include "framework/vst3/wrapper.h"
#include "vst3/controller.h"

namespace tessel::plugin {

// The framework's host flags are VST 3's ParameterInfo bits: they pass to the
// host unchanged, and the framework's own flags do not pass.
static_assert(param::CanAutomate == vst3::ParameterInfo::kCanAutomate);
static_assert(param::IsReadOnly == vst3::ParameterInfo::kIsReadOnly);
static_assert(param::IsWrapAround == vst3::ParameterInfo::kIsWrapAround);
static_assert(param::IsList == vst3::ParameterInfo::kIsList);
static_assert(param::IsHidden == vst3::ParameterInfo::kIsHidden);
static_assert(param::IsProgramChange == vst3::ParameterInfo::kIsProgramChange);
static_assert(param::IsBypass == vst3::ParameterInfo::kIsBypass);

namespace {

param::Parameter* find(Processor* processor, uint32_t id) {
  param::Registry* r = processor != nullptr ? processor->GetParameters() : nullptr;
  return r != nullptr ? r->GetOK(id).first : nullptr;
}

}  // namespace

int32_t componentImpl::GetParameterCount() {
  traceHostCall(hostCallObserver_, "IEditController.getParameterCount");
  param::Registry* r = processor_->GetParameters();
  return r != nullptr ? r->Count() : 0;
}

Result<ParameterInfo> componentImpl::GetParameterInfo(int32_t index) {
  traceHostCall(hostCallObserver_, "IEditController.getParameterInfo", index);
  param::Registry* r = processor_->GetParameters();
  const param::Parameter* p = r != nullptr ? r->GetByIndex(index) : nullptr;
  if (p == nullptr) return Fail(ErrInvalidArgument());
  ParameterInfo info;
  info.ID = p->ID;
  info.Title = p->Name;
  info.ShortTitle = p->ShortName;
  info.Units = p->Unit;
  info.StepCount = p->StepCount;
  info.DefaultValue = p->DefaultValue;
  info.UnitID = p->UnitID;
  info.Flags = static_cast<int32_t>(p->Flags & param::HostFlags);
  return info;
}

Result<std::string> componentImpl::GetParamStringByValue(uint32_t id, double normalized) {
  traceHostCall(hostCallObserver_, "IEditController.getParamStringByValue", id, 0, 0, normalized);
  const param::Parameter* p = find(processor_.get(), id);
  if (p == nullptr) return Fail(ErrInvalidArgument());
  return p->FormatValue(normalized);
}

Result<double> componentImpl::GetParamValueByString(uint32_t id, std::string_view text) {
  traceHostCall(hostCallObserver_, "IEditController.getParamValueByString", id);
  const param::Parameter* p = find(processor_.get(), id);
  if (p == nullptr) return Fail(ErrInvalidArgument());
  return p->ParseValue(text);
}

double componentImpl::NormalizedParamToPlain(uint32_t id, double normalized) {
  traceHostCall(hostCallObserver_, "IEditController.normalizedParamToPlain", id, 0, 0, normalized);
  const param::Parameter* p = find(processor_.get(), id);
  return p != nullptr ? p->Denormalize(normalized) : normalized;
}

double componentImpl::PlainParamToNormalized(uint32_t id, double plain) {
  traceHostCall(hostCallObserver_, "IEditController.plainParamToNormalized", id, 0, 0, plain);
  const param::Parameter* p = find(processor_.get(), id);
  return p != nullptr ? p->Normalize(plain) : plain;
}

double componentImpl::GetParamNormalized(uint32_t id) {
  // Hosts read values on their UI thread all the time: the first read
  // after a switch on the audio thread tells the host to read them all.
  runPosted();
  param::Registry* r = processor_->GetParameters();
  const double v = r != nullptr ? r->GetNormalized(id).first : 0;
  traceHostCall(hostCallObserver_, "IEditController.getParamNormalized", id, 0, 0, v);
  return v;
}

Error componentImpl::SetParamNormalized(uint32_t id, double value) {
  traceHostCall(hostCallObserver_, "IEditController.setParamNormalized", id, 0, 0, value);
  runPosted();
  if (programs_ != nullptr && id == programs_->ProgramParameterID()) {
    bool switched = false;
    // A host calling from its audio thread gets a switch that never waits.
    Error err = programs_->selectFromController(value, &switched, !onAudioThread());
    // A switch made here changed many values behind the host's back; one
    // made by the next block is reported through its output changes.
    if (switched) restart(vst3::kParamValuesChanged);
    return err;
  }
  param::Parameter* p = find(processor_.get(), id);
  if (p == nullptr) return ErrInvalidArgument();
  // Hosts do send NaN now and then; it is not worth an error.
  if (!std::isfinite(value)) return Error();
  const double v = std::clamp(value, 0.0, 1.0);
  p->SetNormalized(v);
  if (ControllerParameterProcessor* c = caps_.ControllerParameters)
    c->ControllerParameterChanged(id, v);
  return Error();
}

}  // namespace tessel::plugin
