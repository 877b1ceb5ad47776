/*
 * Runs one processor behind the CLAP calls. Create builds the parameter, page and port tables,
 * Init looks up the host's extensions, Activate prepares the processor, context and buffers for a
 * rate and block size, and StartProcessing opens the way for Process. Process maps the host's
 * channels to one flat list of base pointers for inputs and one for outputs, which renderRange
 * then reads to run the processor in pieces of limited size. Calls out of order are refused:
 * Activate needs Init, StartProcessing needs Activate, and Process answers with silence and an
 * error unless both have succeeded.
 */
#include "framework/clap/instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/bus/bus.h"
#include "framework/clap/gui.h"
#include "framework/clap/text.h"
#include "framework/param/builder.h"
#include "framework/param/flags.h"
#include "framework/param/parameter.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"

namespace tessel::clap {

namespace {

// The sample rate and largest block a processor is initialised with before
// the host activates it.
constexpr double kInitialSampleRate = 48000;
constexpr int32_t kInitialBlock = 4096;

// Read-only excludes automatable, and the program selector is never automatable even if its
// parameter says so. Bypass is announced only for a two-state parameter, that is one with a
// StepCount of 1.
uint32_t flagsOf(const param::Parameter& p, bool selector) {
  uint32_t f = 0;
  if (p.StepCount > 0) f |= ::clap::kParamIsStepped;
  if (p.Flags & param::IsWrapAround) f |= ::clap::kParamIsPeriodic;
  if (p.Flags & param::IsHidden) f |= ::clap::kParamIsHidden;
  if (p.Flags & param::IsReadOnly) {
    f |= ::clap::kParamIsReadonly;
  } else if ((p.Flags & param::CanAutomate) && !selector) {
    f |= ::clap::kParamIsAutomatable;
  }
  if ((p.Flags & param::IsBypass) && p.StepCount == 1) f |= ::clap::kParamIsBypass;
  // Every value of a stepped list has a name.
  if ((p.Flags & param::IsList || selector) && p.StepCount > 0) f |= ::clap::kParamIsEnum;
  return f;
}

}  // namespace

// For one pushing thread and one popping thread: each side writes only its own index. A full ring
// returns false and the edit isn't stored.
bool EditRing::Push(const OutgoingEdit& e) {
  const uint32_t h = head_.load(std::memory_order_relaxed);
  // The indices run on without being reduced, so their unsigned difference is the fill count even
  // across the wrap: head 2 and tail 4294967294 give 4. The acquire pairs with the release in Pop,
  // so a slot is reused only after it has been read.
  if (h - tail_.load(std::memory_order_acquire) >= kSize) return false;
  slots_[h % kSize] = e;
  // The release publishes the slot written just above; storing the index first could let Pop read
  // a half-written edit.
  head_.store(h + 1, std::memory_order_release);
  return true;
}

// An empty ring returns false and leaves e as it was.
bool EditRing::Pop(OutgoingEdit& e) {
  const uint32_t t = tail_.load(std::memory_order_relaxed);
  if (t == head_.load(std::memory_order_acquire)) return false;
  e = slots_[t % kSize];
  // Hands the slot back to Push, so it must follow the copy.
  tail_.store(t + 1, std::memory_order_release);
  return true;
}

Instance::Instance() : host_(nullptr) {}

// The steps depend on each other: the program selector joins the registry before the parameter
// table is built from it, and the pages are built from that table. A failure returns an error, and
// the half-built instance is destroyed with its unique_ptr.
Result<std::unique_ptr<Instance>> Instance::Create(const ServedClass& cls,
                                                   const ::clap::host* host) {
  std::unique_ptr<Instance> in(new Instance());
  // Only records the host; its extensions are looked up later, in Init.
  in->host_ = HostAccess(host);
  in->name_ = cls.info.Name;
  in->processor_ = cls.plugin->CreateProcessor();
  if (!in->processor_) return Fail(Error::New("no processor"));
  in->caps_ = plugin::FindCapabilities(in->processor_.get());
  param::Registry* registry = in->processor_->GetParameters();

  // The factory programs: a selector parameter of the same ID, name, range
  // and place as in every other format, so that a state moves between them.
  if (plugin::FactoryProgramProvider* fp = in->caps_.FactoryPrograms; fp && registry) {
    plugin::FactoryProgramList list = fp->FactoryPrograms();
    // The list is used whole or not at all: one empty name or a default outside it, such as index
    // 4 of four programs, and the plug-in goes without a selector.
    const bool usable = !list.Names.empty() && list.DefaultIndex >= 0 &&
                        static_cast<std::size_t>(list.DefaultIndex) < list.Names.size() &&
                        std::none_of(list.Names.begin(), list.Names.end(),
                                     [](const std::string& n) { return n.empty(); });
    if (usable) {
      std::vector<param::ChoiceOption> options;
      // Each option's value is its index, so the third program has the value 2.
      for (std::size_t i = 0; i < list.Names.size(); ++i)
        options.push_back({static_cast<double>(i), list.Names[i], {}});
      param::Builder b = param::Choice(list.ParameterID, "Program", std::move(options));
      b.Default(list.DefaultIndex).AddFlags(param::IsProgramChange);
      std::shared_ptr<param::Parameter> selector = b.TryBuild().param;
      // Add returns an Error, so the negation means success. Only then are selector_ and
      // programCount_ set, and selector_ is later compared with the registry's pointers.
      if (selector && !registry->Add(selector)) {
        in->selector_ = selector.get();
        in->programCount_ = static_cast<int32_t>(list.Names.size());
      }
    }
  }

  if (Error err = in->processor_->Initialize(kInitialSampleRate, kInitialBlock))
    return Fail(Wrap("initialize processor", err));

  std::vector<plugin::ParameterGroup> groups;
  if (plugin::ParameterGroupProvider* g = in->caps_.ParameterGroups) groups = g->ParameterGroups();
  // A parameter whose group isn't listed gets an empty module name.
  auto groupName = [&groups](int32_t id) {
    for (const plugin::ParameterGroup& g : groups)
      if (g.ID == id) return g.Name;
    return std::string();
  };
  if (registry != nullptr) {
    for (param::Parameter* p : registry->All()) {
      ParamEntry e;
      e.param = p;
      e.selector = p == in->selector_;
      e.flags = flagsOf(*p, e.selector);
      e.min = p->Min;
      // A stepped range is counted from Min: a Min of 1 and a StepCount of 4 give a maximum of 5
      // and five values. The line after keeps an inverted range from reaching the host.
      e.max = p->StepCount > 0 ? p->Min + p->StepCount : p->Max;
      if (e.max < e.min) e.max = e.min;
      e.module = groupName(p->UnitID);
      in->params_.push_back(std::move(e));
    }
  }
  // A page per group, eight parameters at most each (a larger group gets
  // more pages).
  for (const plugin::ParameterGroup& g : groups) {
    // Hidden parameters are left out, and a group with none left gets no page.
    std::vector<uint32_t> ids;
    for (const ParamEntry& e : in->params_)
      if (e.param->UnitID == g.ID && !(e.flags & ::clap::kParamIsHidden))
        ids.push_back(e.param->ID);
    // Twenty visible parameters in group 5 give three pages, with the IDs 5, 1005 and 2005; the
    // second and third add 2 and 3 to the group's name.
    for (std::size_t first = 0, k = 0; first < ids.size(); first += 8, ++k) {
      Page page;
      page.id = static_cast<uint32_t>(g.ID) + static_cast<uint32_t>(k) * 1000;
      page.section = g.Name;
      page.name = k == 0 ? g.Name : g.Name + " " + std::to_string(k + 1);
      // Slots that the last page doesn't fill keep the invalid ID, which marks them as empty.
      page.params.fill(::clap::kInvalidID);
      for (std::size_t j = 0; j < 8 && first + j < ids.size(); ++j) page.params[j] = ids[first + j];
      in->pages_.push_back(std::move(page));
    }
  }

  if (const bus::Configuration* buses = in->processor_->GetBuses()) {
    for (const bus::Info& b : buses->audioBuses) {
      // Only audio buses become ports. A negative channel count is stored as 0, so the sums in
      // Activate can't shrink.
      if (b.MediaType != bus::MediaTypeAudio) continue;
      const bool input = b.Direction == bus::DirectionInput;
      (input ? in->inputChannels_ : in->outputChannels_).push_back(std::max(b.ChannelCount, 0));
      (input ? in->inputNames_ : in->outputNames_).push_back(b.Name);
    }
  }
  in->snapshot_.assign(in->params_.size(), 0.0);
  // NaN bits no value repeats: the first block sends every meter.
  in->sentReadOnly_.assign(in->params_.size(), 0x7ff8dead0000beefull);
  // Gui keeps a reference to the instance, which stays valid because the object is on the heap and
  // only its unique_ptr moves.
  in->gui_ = std::make_unique<Gui>(*in);
  return in;
}

// The editor goes first, while everything it calls back into still exists. Deactivation comes
// before Terminate, so the processor isn't terminated while active.
Instance::~Instance() {
  gui_.reset();
  if (active_) Deactivate();
  if (plugin::TerminatingProcessor* t = caps_.Terminating) t->Terminate();
}

// A repeated call succeeds without querying the host again.
bool Instance::Init() {
  if (initialized_) return true;
  host_.Query();
  if (plugin::LatencyChangeProcessor* l = caps_.LatencyChange) {
    // The notifier keeps the address of the member host_, so it must not be called once the
    // instance is gone.
    const HostAccess* host = &host_;
    // The host re-reads the latency only across a restart.
    l->SetLatencyChangeNotifier([host] { host->RequestRestart(); });
  }
  initialized_ = true;
  return true;
}

bool Instance::Activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
  if (active_ || !initialized_) return false;
  if (!std::isfinite(sampleRate) || sampleRate <= 0 || minFrames < 1 || maxFrames < minFrames ||
      maxFrames > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    host_.Log(::clap::kLogHostMisbehaving,
              name_ + ": activate: invalid sample rate or block range");
    return false;
  }
  // Blocks longer than kMaxPiece are split by renderRange, so the processor is told the piece
  // size, not the host's maximum, and the buffers below stay small.
  const uint32_t piece = std::min(maxFrames, kMaxPiece);
  if (Error err = processor_->Initialize(sampleRate, static_cast<int32_t>(piece))) {
    host_.Log(::clap::kLogError, name_ + ": activate: initialize processor: " + err.Message());
    return false;
  }
  process::ContextSpec spec;
  spec.maxBlockSize = static_cast<int32_t>(piece);
  spec.params = processor_->GetParameters();
  process::SetBusLayout(spec, processor_->GetBuses());
  ctx_ = process::NewContext(spec);
  rate_ = sampleRate;
  piece_ = piece;
  // One silent buffer serves every input channel the host leaves out, since inputs are only read.
  quiet_.assign(piece, 0.0f);
  int32_t outs = 0, ins = 0;
  for (int32_t c : outputChannels_) outs += c;
  for (int32_t c : inputChannels_) ins += c;
  // Each output channel has a slice of its own for sound that goes nowhere: two channels at a
  // piece of 1024 take 2048 floats. The minimum of one channel keeps the buffer from being empty.
  sink_.assign(static_cast<std::size_t>(piece) * std::max(outs, 1), 0.0f);
  // One pointer per declared channel over all ports; Process fills them anew for each block.
  inBase_.assign(static_cast<std::size_t>(ins), nullptr);
  outBase_.assign(static_cast<std::size_t>(outs), nullptr);
  // active_ is set only after this succeeds, so after a failure Deactivate does nothing and
  // Activate may be tried again.
  if (Error err = processor_->SetActive(true)) {
    host_.Log(::clap::kLogError, name_ + ": activate: " + err.Message());
    return false;
  }
  active_ = true;
  // Latency may change only here.
  if (Latency() != reportedLatency_) {
    reportedLatency_ = Latency();
    host_.LatencyChanged();
  }
  return true;
}

// active_ is cleared before the deferred program is applied. deferred_ holds the program index
// plus one, with 0 for none: program 3 is stored as 4. The exchange empties it, so a choice is
// applied once.
void Instance::Deactivate() {
  if (!active_) return;
  active_ = false;
  if (Error err = processor_->SetActive(false))
    host_.Log(::clap::kLogError, name_ + ": deactivate: " + err.Message());
  // A program chosen while active is applied now.
  if (const uint32_t d = deferred_.exchange(0); d != 0)
    switchProgram(static_cast<int32_t>(d - 1), nullptr, 0);
}

// Refuses a second start as well as a start while inactive. The flag is raised only after the
// processor has agreed, because Process renders as soon as it sees it.
bool Instance::StartProcessing() {
  if (!active_ || processing_.load()) return false;
  if (plugin::ProcessingStateProcessor* p = caps_.ProcessingState) {
    if (p->SetProcessing(true)) return false;
  }
  processing_.store(true);
  return true;
}

// An error from the processor is ignored here: the flag falls in either case, and Process then
// gives silence.
void Instance::StopProcessing() {
  if (!processing_.load()) return;
  if (plugin::ProcessingStateProcessor* p = caps_.ProcessingState) p->SetProcessing(false);
  processing_.store(false);
}

// The processor offers no way to clear its filters on the audio thread
// (activation builds them anew, which allocates): its state rings out as it
// would after silence, and the parameter values stay as they are.
void Instance::Reset() {}

void Instance::OnMainThread() { gui_->OnMainThread(); }

uint32_t Instance::PortCount(bool input) const {
  return static_cast<uint32_t>((input ? inputChannels_ : outputChannels_).size());
}

bool Instance::PortInfo(uint32_t index, bool input, ::clap::audio_port_info& info) const {
  const std::vector<int32_t>& channels = input ? inputChannels_ : outputChannels_;
  const std::vector<int32_t>& other = input ? outputChannels_ : inputChannels_;
  if (index >= channels.size()) return false;
  // Fields not set below are left at zero.
  std::memset(&info, 0, sizeof info);
  info.port_id = index;
  CopyText(info.name, sizeof info.name, (input ? inputNames_ : outputNames_)[index]);
  // The first port in each direction is the main one.
  info.flags = index == 0 ? ::clap::kAudioPortIsMain : 0;
  info.channel_count = static_cast<uint32_t>(channels[index]);
  info.port_type = channels[index] == 2   ? ::clap::kPortStereo
                   : channels[index] == 1 ? ::clap::kPortMono
                                          : nullptr;
  // The processor reads each input sample before it writes the output one,
  // so the host may hand one buffer for both.
  info.in_place_pair =
      index < other.size() && other[index] == channels[index] ? index : ::clap::kInvalidID;
  return true;
}

// A negative latency is reported as 0, since the cast would make it enormous.
uint32_t Instance::Latency() const {
  return static_cast<uint32_t>(std::max(processor_->GetLatencySamples(), 0));
}

// A negative tail becomes the largest uint32_t, which CLAP takes as endless.
uint32_t Instance::Tail() const {
  const int32_t t = processor_->GetTailSamples();
  return t < 0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(t);
}

// The sound is the same offline as in real time.
bool Instance::SetRenderMode(int32_t mode) {
  return mode == ::clap::kRenderRealtime || mode == ::clap::kRenderOffline;
}

bool Instance::PageInfo(uint32_t index, ::clap::remote_controls_page& page) const {
  if (index >= pages_.size()) return false;
  const Page& p = pages_[index];
  std::memset(&page, 0, sizeof page);
  CopyText(page.section_name, sizeof page.section_name, p.section);
  page.page_id = p.id;
  CopyText(page.page_name, sizeof page.page_name, p.name);
  // Empty slots are copied too, with their invalid IDs.
  for (std::size_t i = 0; i < p.params.size(); ++i) page.param_ids[i] = p.params[i];
  page.is_for_preset = false;
  return true;
}

// --- processing ---

void Instance::silenceOutputs(const ::clap::process& data) {
  for (uint32_t i = 0; i < data.audio_outputs_count && data.audio_outputs != nullptr; ++i) {
    ::clap::audio_buffer& b = data.audio_outputs[i];
    // A mask of 0 makes no claim that a channel is constant, which holds for any content.
    b.constant_mask = 0;
    // When a buffer has both forms, only the 32-bit one is filled.
    if (b.data32 != nullptr) {
      for (uint32_t c = 0; c < b.channel_count; ++c)
        if (b.data32[c] != nullptr) std::fill(b.data32[c], b.data32[c] + data.frames_count, 0.0f);
    } else if (b.data64 != nullptr) {
      for (uint32_t c = 0; c < b.channel_count; ++c)
        if (b.data64[c] != nullptr) std::fill(b.data64[c], b.data64[c] + data.frames_count, 0.0);
    }
  }
}

// Renders frames from start up to but not including end, counted from the start of the host's
// block. With a piece of 1024, the range 100 to 2600 runs as 1024, 1024 and 452 frames; an empty
// range renders nothing.
void Instance::renderRange(uint32_t start, uint32_t end) {
  process::Context& ctx = *ctx_;
  for (uint32_t done = start; done < end;) {
    const uint32_t n = std::min(end - done, piece_);
    ctx.blockInput.clear();
    ctx.blockOutput.clear();
    // A null base stands for a channel the host didn't supply in usable form. The silent buffer
    // isn't offset by done, as it is only one piece long.
    for (float* p : inBase_)
      ctx.blockInput.emplace_back(p != nullptr ? p + done : quiet_.data(), n);
    for (std::size_t i = 0; i < outBase_.size(); ++i) {
      float* p = outBase_[i];
      // The slice starts at the channel number times the piece size, so unused channels don't
      // write over each other.
      ctx.blockOutput.emplace_back(p != nullptr ? p + done : sink_.data() + i * piece_, n);
    }
    // The channel lists were just rebuilt for this piece, so binding must come after them and
    // before the processor runs.
    ctx.BindBlockChannels();
    ctx.SetNumSamples(static_cast<int32_t>(n));
    processor_->ProcessAudio(ctx);
    done += n;
  }
}

namespace {

// Starts from defaults, so nothing from the previous block survives. A null transport leaves those
// defaults in place, and each optional group is filled only when its flag is set.
void readTransport(process::TransportInfo& t, const ::clap::event_transport* tr) {
  t = process::TransportInfo{};
  if (tr == nullptr) return;
  const uint32_t f = tr->flags;
  t.IsPlaying = (f & ::clap::kTransportIsPlaying) != 0;
  t.IsRecording = (f & ::clap::kTransportIsRecording) != 0;
  t.IsCycling = (f & ::clap::kTransportIsLoopActive) != 0;
  if (f & ::clap::kTransportHasTempo) {
    t.HasTempo = true;
    t.Tempo = tr->tempo;
  }
  if (f & ::clap::kTransportHasTimeSignature) {
    t.HasTimeSignature = true;
    t.TimeSigNumerator = tr->tsig_num;
    t.TimeSigDenominator = tr->tsig_denom;
  }
  if (f & ::clap::kTransportHasBeatsTimeline) {
    t.HasMusicalTime = true;
    // CLAP gives beat times as fixed-point integers. Converting to double before dividing keeps
    // the fraction: one and a half times the factor gives 1.5.
    t.ProjectTimeMusic = static_cast<double>(tr->song_pos_beats) / ::clap::kBeattimeFactor;
    t.HasBarPosition = true;
    t.BarPositionMusic = static_cast<double>(tr->bar_start) / ::clap::kBeattimeFactor;
    // The loop bounds are in beats, so they are taken only when the beats timeline is present and
    // the loop is on.
    if (t.IsCycling) {
      t.HasCycle = true;
      t.CycleStartMusic = static_cast<double>(tr->loop_start_beats) / ::clap::kBeattimeFactor;
      t.CycleEndMusic = static_cast<double>(tr->loop_end_beats) / ::clap::kBeattimeFactor;
    }
  }
}

}  // namespace

// Fills the base pointers, silences what the processor won't write, reads the transport and then
// handles events. Outside active processing the outputs are silenced first, so the host doesn't
// play stale memory along with the error.
int32_t Instance::Process(const ::clap::process& data) {
  if (!active_ || !processing_.load() || !ctx_) {
    silenceOutputs(data);
    return ::clap::kProcessError;
  }
  process::Context& ctx = *ctx_;
  ctx.SampleRate = rate_;
  const uint32_t frames = data.frames_count;
  // The host's channels; a port it left out, or gave in 64-bit only, or
  // with fewer channels than declared, reads as silence (input) or goes
  // nowhere (output).
  std::size_t k = 0;
  // k runs on across ports: with a stereo port followed by a mono one, the channels take the
  // indices 0, 1 and 2. The loop follows the declared counts, to which inBase_ was sized, not the
  // host's.
  for (std::size_t port = 0; port < inputChannels_.size(); ++port) {
    const ::clap::audio_buffer* b = port < data.audio_inputs_count && data.audio_inputs != nullptr
                                        ? &data.audio_inputs[port]
                                        : nullptr;
    // More channels than declared are fine; the surplus is not read.
    const bool usable = b != nullptr && b->data32 != nullptr &&
                        b->channel_count >= static_cast<uint32_t>(inputChannels_[port]);
    for (int32_t c = 0; c < inputChannels_[port]; ++c, ++k)
      inBase_[k] = usable ? b->data32[c] : nullptr;
  }
  k = 0;
  for (std::size_t port = 0; port < outputChannels_.size(); ++port) {
    ::clap::audio_buffer* b = port < data.audio_outputs_count && data.audio_outputs != nullptr
                                  ? &data.audio_outputs[port]
                                  : nullptr;
    const bool usable = b != nullptr && b->data32 != nullptr &&
                        b->channel_count >= static_cast<uint32_t>(outputChannels_[port]);
    // Cleared even for a port that can't be used, because it is about to be filled with silence.
    if (b != nullptr) b->constant_mask = 0;
    for (int32_t c = 0; c < outputChannels_[port]; ++c, ++k)
      outBase_[k] = usable ? b->data32[c] : nullptr;
  }
  // Output ports of no use still get silence in whatever form they have.
  for (uint32_t port = 0; port < data.audio_outputs_count && data.audio_outputs != nullptr;
       ++port) {
    ::clap::audio_buffer& b = data.audio_outputs[port];
    // The same test as for the output pointers above. The declared channels are left to the
    // processor and only the surplus is cleared: if the host gives four channels for a stereo
    // port, channels 2 and 3 get silence.
    const bool ours = port < outputChannels_.size() && b.data32 != nullptr &&
                      b.channel_count >= static_cast<uint32_t>(outputChannels_[port]);
    if (ours) {
      for (uint32_t c = static_cast<uint32_t>(outputChannels_[port]); c < b.channel_count; ++c)
        if (b.data32[c] != nullptr) std::fill(b.data32[c], b.data32[c] + frames, 0.0f);
      continue;
    }
    if (b.data32 != nullptr) {
      for (uint32_t c = 0; c < b.channel_count; ++c)
        if (b.data32[c] != nullptr) std::fill(b.data32[c], b.data32[c] + frames, 0.0f);
    } else if (b.data64 != nullptr) {
      for (uint32_t c = 0; c < b.channel_count; ++c)
        if (b.data64[c] != nullptr) std::fill(b.data64[c], b.data64[c] + frames, 0.0);
    }
  }
  readTransport(*ctx.Transport, data.transport);

  // Edits go out before this block's events are handled and read-only values after. The order
  // matters because CLAP wants output events sorted by sample time.
  sendEdits(data.out_events);
  applyEvents(data.in_events, data.out_events, frames, true);
  sendReadOnly(data.out_events, frames);
  // Asks to be called again whatever the output was, so the host isn't told to let the plug-in
  // sleep.
  return ::clap::kProcessContinue;
}

}  // namespace tessel::clap
