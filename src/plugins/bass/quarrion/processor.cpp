/*
 * Builds the processor with its parameters and program bank, and runs the engine on the audio
 * thread. Initialize and activation publish a new engine state through an atomic pointer;
 * ProcessAudio loads it, brings it up to the current control values, renders, then sets the meters
 * and over counters. Until a state is published, blocks come out silent. Outside writes to two of
 * the dials take a separate path that only raises counters.
 */
#include "plugins/bass/quarrion/processor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "framework/format/format.h"
#include "framework/param/registry.h"
#include "framework/plugin/editor.h"
#include "framework/process/context.h"

namespace quarrion::bass {

processor::processor() = default;
processor::~processor() = default;

std::unique_ptr<processor> newProcessor() {
  auto p = std::make_unique<processor>();
  // The raw pointers the processor keeps own nothing, and `built` ends with this function, so they
  // stay valid only while the registry holds the parameters.
  std::vector<std::shared_ptr<tessel::param::Parameter>> built;
  for (std::uint32_t id = 0; id < kControlCount; ++id) {
    built.push_back(newControl(id, controlSpecs[id]));
    p->controls[id] = built.back().get();
  }
  for (std::uint32_t id : outsideBankIDs) built.push_back(newOutsideBank(id));
  // The meters after every control, in ID order.
  for (std::uint32_t id : {kInputLevelID, kOutputLevelID, kGainReductionID}) {
    built.push_back(newMeter(id));
    // The three meter IDs must be consecutive with the input level first, since ProcessAudio
    // addresses them as 0, 1 and 2.
    p->meters[id - kInputLevelID] = built.back().get();
  }
  if (tessel::Error err = p->Parameters().Add(built)) throw std::runtime_error(err.Message());
  p->bypass = p->Parameters().Get(kBypassID);
  p->output = p->Parameters().Get(kOutputID);
  p->harmonics = p->Parameters().Get(kHarmonicsID);
  p->listen = p->Parameters().Get(kListenID);
  std::vector<tessel::param::Parameter*> controls(p->controls.begin(), p->controls.end());
  p->bank = std::make_unique<programbank::Bank>(
      std::move(controls), kProgramCount, [&p](std::int32_t program, std::int32_t control) {
        // Plain values stand program after program: with eleven controls, program 2's control 4 is
        // entry 2 * 11 + 4 = 26.
        return p->controls[control]->Normalize(factoryValues[program * kControlCount + control]);
      });
  return p;
}

void processor::publish() {
  // A fresh state starts where Bypass is when it renders its first frame
  // (bypass.h): no fade in from the engine.
  auto fresh = std::make_unique<bassState>(rate);
  // Stored before the old states move, so the pointer never refers to a freed one: the next line
  // frees the state from two publications ago.
  state.store(fresh.get(), std::memory_order_release);
  previous = std::move(current);
  current = std::move(fresh);
}

tessel::Error processor::Initialize(double sampleRate, std::int32_t maxBlockSize) {
  // Tested before anything changes, so a refused rate leaves the running state alone. NaN needs
  // the isfinite test, as it compares false with 0.
  if (!std::isfinite(sampleRate) || sampleRate <= 0)
    return tessel::Error::New("Quarrion: invalid sample rate " + tessel::format::G(sampleRate));
  bank->BindSelector(Parameters().Get(kProgramSelectorID));
  rate = sampleRate;
  publish();
  return BaseProcessor::Initialize(sampleRate, maxBlockSize);
}

tessel::Error processor::SetActive(bool active) {
  if (active) publish();
  return {};
}

void processor::ProcessAudio(tessel::process::Context& ctx) {
  // Pairs with the release store in publish(), so a state seen here is fully built.
  bassState* s = state.load(std::memory_order_acquire);
  if (s == nullptr || ctx.Input.size() != 2 || ctx.Output.size() != 2) {
    for (const auto& out : ctx.Output) std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  std::array<double, kControlCount> v;
  for (int i = 0; i < kControlCount; ++i) v[i] = controls[i]->GetNormalized();
  configure(*s, v, {harmonics->GetPlain(), listen->GetNormalized() >= 0.5});
  // The framework hands over channels of the block's length; never run past
  // a shorter one.
  std::size_t n = static_cast<std::size_t>(std::max(ctx.NumSamples(), 0));
  for (const auto* list : {&ctx.Input, &ctx.Output})
    for (const auto& ch : *list) n = std::min(n, ch.size());
  // The input's peak before an in-place render overwrites it.
  const float inputPeak = blockPeak(ctx.Input[0].data(), ctx.Input[1].data(), n);
  renderBypassable(*s, bypassed(), output->GetPlain(), ctx.Input[0].data(), ctx.Input[1].data(),
                   ctx.Output[0].data(), ctx.Output[1].data(), n);
  const float outputPeak = blockPeak(ctx.Output[0].data(), ctx.Output[1].data(), n);
  s->meters.update(inputPeak, outputPeak, gainReduction(*s), n, s->rate);
  meters[0]->SetNormalized(meters[0]->Normalize(s->meters.level[0]));
  meters[1]->SetNormalized(meters[1]->Normalize(s->meters.level[1]));
  meters[2]->SetNormalized(meters[2]->Normalize(s->meters.reduction));
  // One count a block however many samples pass full scale; a peak of exactly 1 is no over.
  if (inputPeak > 1) overs[0].fetch_add(1, std::memory_order_relaxed);
  if (outputPeak > 1) overs[1].fetch_add(1, std::memory_order_relaxed);
}

void processor::noteWrite(std::uint32_t id) {
  // The ID test also keeps the index inside the ten counters; the program selector's 11 would lie
  // past them.
  if (id == kSplitFrequency || id == kThreshold) editorWrites[id].fetch_add(1);
}

void processor::AutomationParameterChanged(std::uint32_t id, double) { noteWrite(id); }

void processor::ControllerParameterChanged(std::uint32_t id, double) { noteWrite(id); }

namespace {
// Null until SetEditorFactory runs; CreateEditor gives no editor while it is.
std::atomic<processor::EditorFactory> editorFactory{nullptr};
}  // namespace

void processor::SetEditorFactory(EditorFactory factory) { editorFactory.store(factory); }

std::unique_ptr<tessel::plugin::EditorView> processor::CreateEditor(
    const tessel::plugin::EditorContext& ctx) {
  const EditorFactory make = editorFactory.load();
  return make ? make(*this, ctx) : nullptr;
}

void processor::invalidateEditorDials() {
  editorWrites[kSplitFrequency].fetch_add(1);
  editorWrites[kThreshold].fetch_add(1);
}

}  // namespace quarrion::bass
