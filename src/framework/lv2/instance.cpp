/*
 * Runs one processor behind a host's LV2 ports. Create initialises the processor and lays out its
 * ports, Connect stores the host's buffer pointers, and Activate prepares the context and spare
 * buffers that Run needs. Each Run takes in changed controls, processes the audio in pieces of at
 * most piece_ frames and then writes the output controls. The layout and piece size stay fixed
 * after Create, which is what lets the buffers be sized once.
 */
#include "framework/lv2/instance.h"

#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "framework/bus/bus.h"
#include "framework/format/format.h"
#include "framework/param/parameter.h"
#include "framework/process/context.h"

namespace tessel::lv2 {

Result<std::unique_ptr<Instance>> Instance::Create(const plugin::Plugin& plugin, double sampleRate,
                                                   const HostFeatures& features) {
  if (!std::isfinite(sampleRate) || sampleRate <= 0)
    return Fail(Error::New("invalid sample rate " + format::G(sampleRate)));
  std::unique_ptr<Instance> in(new Instance());
  in->processor_ = plugin.CreateProcessor();
  if (!in->processor_) return Fail(Error::New("no processor"));
  // Null when the processor does not want automation calls. It points into processor_ and owns
  // nothing.
  in->automation_ = dynamic_cast<plugin::AutomationParameterProcessor*>(in->processor_.get());
  in->rate_ = sampleRate;
  in->log_ = features.Log();
  in->name_ = plugin.GetInfo().Name;
  // The host's largest block, when it says; longer blocks still come in
  // pieces of this size.
  std::optional<int64_t> max = features.IntOption(LV2_BUF_SIZE__maxBlockLength);
  if (!max) max = features.IntOption(LV2_BUF_SIZE__nominalBlockLength);
  // Compared as 64-bit before narrowing: an announced 100000 becomes 65536, while zero or a
  // negative number leaves the default of 4096.
  if (max && *max > 0) in->piece_ = static_cast<int32_t>(std::min<int64_t>(*max, kMaxPiece));
  if (Error err = in->processor_->Initialize(sampleRate, in->piece_))
    return Fail(Wrap("initialize processor", err));
  Result<PortLayout> layout = LayoutOf(*in->processor_);
  if (!layout) return Fail(Wrap("ports", layout.error()));
  in->layout_ = std::move(*layout);
  // One slot for each index the layout gave out, so the layout's indexes can be used on ports_
  // unchecked.
  in->ports_.assign(in->layout_.count, nullptr);
  in->seen_.assign(in->layout_.controls.size(), 0);
  // A NaN bit pattern that no host value repeats: the first run reads all.
  for (uint32_t& s : in->seen_) s = 0x7fc00001u;
  return in;
}

Instance::~Instance() {
  if (active_) Deactivate();
  // Also runs when Create fails halfway: Terminate is then called even if Initialize failed, and a
  // processor that was never made casts to null.
  if (auto* t = dynamic_cast<plugin::TerminatingProcessor*>(processor_.get())) t->Terminate();
}

void Instance::Connect(uint32_t port, void* data) {
  if (port < ports_.size()) ports_[port] = static_cast<float*>(data);
}

Error Instance::Activate() {
  if (active_) {
    if (Error err = Deactivate()) return err;
  }
  // Built on the first activation and kept for later ones.
  if (!ctx_) {
    process::ContextSpec spec;
    spec.maxBlockSize = piece_;
    spec.params = processor_->GetParameters();
    process::SetBusLayout(spec, processor_->GetBuses());
    ctx_ = process::NewContext(spec);
    quiet_.assign(static_cast<std::size_t>(piece_), 0.0f);
    // One piece for each output channel, so that unconnected outputs do not overwrite each other:
    // two outputs at 4096 frames take 8192 floats.
    sink_.assign(static_cast<std::size_t>(piece_) * std::max<uint32_t>(layout_.audioOutputs, 1),
                 0.0f);
  }
  if (Error err = processor_->SetActive(true)) return Wrap("activate", err);
  active_ = true;
  return Error();
}

Error Instance::Deactivate() {
  if (!active_) return Error();
  // Cleared before the call, so a processor that fails to stop is not asked again by the
  // destructor.
  active_ = false;
  if (Error err = processor_->SetActive(false)) return Wrap("deactivate", err);
  return Error();
}

void Instance::readControls() {
  for (std::size_t i = 0; i < layout_.controls.size(); ++i) {
    const ControlPort& c = layout_.controls[i];
    const float* p = ports_[c.index];
    if (c.output || p == nullptr) continue;
    const uint32_t bits = std::bit_cast<uint32_t>(*p);
    // Comparing bits makes a repeated NaN count as unchanged, which a float compare never would. A
    // port that stays still also leaves alone a parameter that was changed elsewhere.
    if (bits == seen_[i]) continue;
    seen_[i] = bits;
    const double current = c.param->GetNormalized();
    const double n = NormalizedOf(c, *p, current);
    if (n == current) continue;
    c.param->SetNormalized(n);
    if (automation_ != nullptr) automation_->AutomationParameterChanged(c.paramID, n);
  }
}

void Instance::writeOutputs() {
  for (const ControlPort& c : layout_.controls) {
    float* p = ports_[c.index];
    if (c.output && p != nullptr) *p = PortValue(c, c.param->GetNormalized());
  }
  if (layout_.latency) {
    if (float* p = ports_[*layout_.latency])
      *p = static_cast<float>(std::max(processor_->GetLatencySamples(), 0));
  }
}

void Instance::silence(uint32_t frames) {
  for (const AudioPort& a : layout_.audio) {
    float* p = ports_[a.index];
    if (!a.input && p != nullptr) std::fill(p, p + frames, 0.0f);
  }
}

// Controls are read even while inactive, so the parameters keep following the host.
void Instance::Run(uint32_t frames) {
  readControls();
  if (!active_ || !ctx_) {
    silence(frames);
    writeOutputs();
    return;
  }
  process::Context& ctx = *ctx_;
  ctx.SampleRate = rate_;
  const uint32_t piece = static_cast<uint32_t>(piece_);
  for (uint32_t done = 0; done < frames;) {
    // With pieces of 4096, a run of 10000 frames is processed as 4096, 4096 and 1808.
    const uint32_t n = std::min(frames - done, piece);
    ctx.blockInput.clear();
    ctx.blockOutput.clear();
    uint32_t out = 0;
    for (const AudioPort& a : layout_.audio) {
      float* p = ports_[a.index];
      if (a.input) {
        ctx.blockInput.emplace_back(p != nullptr ? p + done : quiet_.data(), n);
      } else {
        // The sink is not advanced by done, since a piece always fits its slot. The slot number
        // counts connected outputs too.
        float* to = p != nullptr ? p + done : sink_.data() + static_cast<std::size_t>(out) * piece;
        ctx.blockOutput.emplace_back(to, n);
        ++out;
      }
    }
    // Bus order is port order.
    ctx.BindBlockChannels();
    ctx.SetNumSamples(static_cast<int32_t>(n));
    processor_->ProcessAudio(ctx);
    done += n;
  }
  writeOutputs();
}

}  // namespace tessel::lv2
