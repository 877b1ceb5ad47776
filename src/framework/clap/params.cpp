// Instance's parameters: their info and texts for the host, the host's value
// events (in process and flush), the factory program switches they bring,
// and the editor's edits on their way out.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#include "framework/clap/instance.h"
#include "framework/clap/text.h"
#include "framework/param/flags.h"
#include "framework/param/parameter.h"
#include "framework/process/context.h"

namespace tessel::clap {

namespace {

// The event at `index` when it is a core parameter value, else null.
const ::clap::event_param_value* paramValue(const ::clap::input_events* in, uint32_t index) {
  const ::clap::event_header* h = in->get(in, index);
  if (h == nullptr || h->space_id != ::clap::kCoreEventSpaceID ||
      h->type != ::clap::kEventParamValue || h->size < sizeof(::clap::event_param_value))
    return nullptr;
  return reinterpret_cast<const ::clap::event_param_value*>(h);
}

uint32_t timeOf(const ::clap::input_events* in, uint32_t index) {
  const ::clap::event_header* h = in->get(in, index);
  return h != nullptr ? h->time : 0;
}

void push(const ::clap::output_events* out, const ::clap::event_header& e) {
  if (out != nullptr && out->try_push != nullptr) out->try_push(out, &e);
}

void pushValue(const ::clap::output_events* out, uint32_t id, double plain, uint32_t time) {
  ::clap::event_param_value e{};
  e.header = {sizeof e, time, ::clap::kCoreEventSpaceID, ::clap::kEventParamValue, 0};
  e.param_id = id;
  e.cookie = nullptr;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = plain;
  push(out, e.header);
}

}  // namespace

const ParamEntry* Instance::entry(uint32_t id) const {
  for (const ParamEntry& e : params_)
    if (e.param->ID == id) return &e;
  return nullptr;
}

bool Instance::ParamInfo(uint32_t index, ::clap::param_info& info) const {
  if (index >= params_.size()) return false;
  const ParamEntry& e = params_[index];
  std::memset(&info, 0, sizeof info);
  info.param_id = e.param->ID;
  info.flags = e.flags;
  info.cookie = nullptr;
  CopyText(info.name, sizeof info.name, e.param->Name);
  CopyText(info.module, sizeof info.module, e.module);
  info.min_value = e.min;
  info.max_value = e.max;
  info.default_value = std::clamp(e.param->Denormalize(e.param->DefaultValue), e.min, e.max);
  return true;
}

bool Instance::ParamValue(::clap::id id, double& out) const {
  const ParamEntry* e = entry(id);
  if (e == nullptr) return false;
  out = e->param->GetPlain();
  return true;
}

// Texts go through the plug-in's own formatter and parser, on the plain
// value as the processor hears it (a stepped one rounded to its step). CLAP
// hosts show nothing but this text, so the unit that other hosts show
// beside the value follows it ("50.00 %"), unless the formatter gives it
// already ("70.0 Hz"); a text with the unit parses as one without.
bool Instance::ValueToText(::clap::id id, double value, char* out, uint32_t capacity) const {
  const ParamEntry* e = entry(id);
  if (e == nullptr || out == nullptr || capacity == 0 || !std::isfinite(value)) return false;
  std::string text = e->param->FormatValue(e->param->Normalize(value));
  const std::string& unit = e->param->Unit;
  if (!unit.empty() && !text.ends_with(unit)) text += " " + unit;
  CopyText(out, capacity, text);
  return true;
}

bool Instance::TextToValue(::clap::id id, const char* text, double& out) const {
  const ParamEntry* e = entry(id);
  if (e == nullptr || text == nullptr) return false;
  Result<double> n = e->param->ParseValue(text);
  const std::string& unit = e->param->Unit;
  std::string_view t(text);
  if (!n && !unit.empty() && t.ends_with(unit)) {
    t.remove_suffix(unit.size());
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    n = e->param->ParseValue(t);
  }
  if (!n || !std::isfinite(*n)) return false;
  out = e->param->Denormalize(*n);
  return true;
}

void Instance::Flush(const ::clap::input_events* in, const ::clap::output_events* out) {
  sendEdits(out);
  applyEvents(in, out, 0, false);
}

void Instance::applyValue(const ::clap::event_param_value& e) {
  const ParamEntry* p = entry(e.param_id);
  if (p == nullptr || p->selector || (p->flags & ::clap::kParamIsReadonly) ||
      !std::isfinite(e.value))
    return;
  const double n = p->param->Normalize(e.value);
  p->param->SetNormalized(n);
  if (caps_.Automation != nullptr) caps_.Automation->AutomationParameterChanged(e.param_id, n);
}

bool Instance::switchProgram(int32_t index, const ::clap::output_events* out, uint32_t time) {
  if (selector_ == nullptr || caps_.FactoryPrograms == nullptr) return false;
  index = std::clamp(index, 0, programCount_ - 1);
  if (static_cast<double>(index) == std::trunc(selector_->GetPlain())) return false;
  // Announced before the hold is looked for: a hold that begins now waits
  // for it; one that began earlier is seen here.
  switches_.fetch_add(1);
  if (stateCalls_.load() != 0) {
    switches_.fetch_add(1);
    deferred_.store(static_cast<uint32_t>(index) + 1);
    return false;
  }
  for (std::size_t i = 0; i < params_.size(); ++i) snapshot_[i] = params_[i].param->GetNormalized();
  caps_.FactoryPrograms->ApplyFactoryProgram(index);
  selector_->SetPlain(index);
  switches_.fetch_add(1);
  // The host keeps no values of its own: it hears each one the switch
  // changed.
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const param::Parameter* p = params_[i].param;
    const double v = p->GetNormalized();
    if (std::bit_cast<uint64_t>(v) != std::bit_cast<uint64_t>(snapshot_[i]))
      pushValue(out, p->ID, p->Denormalize(v), time);
  }
  return true;
}

// The events due at one time: program choices first, so that values sent
// with them at the same time win over the program's.
void Instance::applyGroup(const ::clap::input_events* in, uint32_t from, uint32_t to,
                          const ::clap::output_events* out, uint32_t time) {
  for (uint32_t i = from; i < to; ++i) {
    const ::clap::event_param_value* e = paramValue(in, i);
    if (e == nullptr || selector_ == nullptr || e->param_id != selector_->ID ||
        !std::isfinite(e->value))
      continue;
    switchProgram(static_cast<int32_t>(std::trunc(std::clamp(e->value, -1.0, 2147483647.0))), out,
                  time);
  }
  for (uint32_t i = from; i < to; ++i) {
    if (const ::clap::event_param_value* e = paramValue(in, i)) applyValue(*e);
  }
}

void Instance::applyEvents(const ::clap::input_events* in, const ::clap::output_events* out,
                           uint32_t frames, bool render) {
  // A program left from an earlier block (or chosen in the editor).
  if (stateCalls_.load() == 0) {
    if (const uint32_t d = deferred_.exchange(0); d != 0)
      switchProgram(static_cast<int32_t>(d - 1), out, 0);
  }
  const uint32_t count =
      in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0;
  uint32_t last = 0;
  for (uint32_t i = 0; i < count;) {
    // Out-of-order times count as the current position; times past the
    // block, as its end.
    uint32_t t = std::max(timeOf(in, i), last);
    if (render) t = std::min(t, frames);
    uint32_t k = i + 1;
    while (k < count && std::min(std::max(timeOf(in, k), last), render ? frames : UINT32_MAX) == t)
      ++k;
    if (render && last < t) renderRange(last, t);
    last = t;
    applyGroup(in, i, k, out, render ? std::min(t, frames > 0 ? frames - 1 : 0) : 0);
    i = k;
  }
  if (render && last < frames) renderRange(last, frames);
}

void Instance::sendEdits(const ::clap::output_events* out) {
  OutgoingEdit e;
  while (edits_.Pop(e)) {
    if (e.type == ::clap::kEventParamValue) {
      pushValue(out, e.id, e.plain, 0);
      continue;
    }
    ::clap::event_param_gesture g{};
    g.header = {sizeof g, 0, ::clap::kCoreEventSpaceID, e.type, 0};
    g.param_id = e.id;
    push(out, g.header);
  }
}

void Instance::sendReadOnly(const ::clap::output_events* out, uint32_t frames) {
  if (frames == 0) return;
  for (std::size_t i = 0; i < params_.size(); ++i) {
    if (!(params_[i].flags & ::clap::kParamIsReadonly)) continue;
    const param::Parameter* p = params_[i].param;
    const double v = p->GetNormalized();
    if (std::bit_cast<uint64_t>(v) == sentReadOnly_[i]) continue;
    sentReadOnly_[i] = std::bit_cast<uint64_t>(v);
    pushValue(out, p->ID, p->Denormalize(v), frames - 1);
  }
}

// --- the editor's edits (main thread) ---

Error Instance::BeginEdit(uint32_t id) {
  if (entry(id) == nullptr) return ErrInvalidArgument();
  edits_.Push({::clap::kEventParamGestureBegin, id, 0});
  host_.RequestFlush();
  return Error();
}

Error Instance::PerformEdit(uint32_t id, double normalized) {
  const ParamEntry* e = entry(id);
  if (e == nullptr || !std::isfinite(normalized)) return ErrInvalidArgument();
  const double n = std::clamp(normalized, 0.0, 1.0);
  if (e->selector) {
    // A program switch writes many values: while active it belongs to the
    // audio thread (or flush), which the host is asked for.
    const int32_t index = static_cast<int32_t>(std::trunc(e->param->Denormalize(n)));
    if (active_) {
      deferred_.store(static_cast<uint32_t>(index) + 1);
    } else {
      switchProgram(index, nullptr, 0);
      host_.RescanParams(::clap::kParamRescanValues);
    }
    host_.RequestFlush();
    return Error();
  }
  e->param->SetNormalized(n);
  if (caps_.ControllerParameters != nullptr)
    caps_.ControllerParameters->ControllerParameterChanged(id, n);
  edits_.Push({::clap::kEventParamValue, id, e->param->Denormalize(n)});
  host_.RequestFlush();
  return Error();
}

Error Instance::EndEdit(uint32_t id) {
  if (entry(id) == nullptr) return ErrInvalidArgument();
  edits_.Push({::clap::kEventParamGestureEnd, id, 0});
  host_.RequestFlush();
  return Error();
}

}  // namespace tessel::clap
