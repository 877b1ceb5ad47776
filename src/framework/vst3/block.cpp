#include "framework/vst3/block.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "framework/bus/bus.h"
#include "framework/param/registry.h"
#include "framework/vst3/host_access.h"

namespace tessel::process {

const Error& errSampleSize() {
  static const Error& e =
      *new Error(Error::Sentinel("process: host requested an unsupported sample size"));
  return e;
}

const Error& errBlockTooLarge() {
  static const Error& e =
      *new Error(Error::Sentinel("process: block larger than the maximum block size"));
  return e;
}

namespace {
// Built when the module loads, so that the first refused block does not
// allocate them on the audio thread.
[[maybe_unused]] const bool errorsBuilt = (errSampleSize(), errBlockTooLarge(), true);
}  // namespace

uint8_t velocityToMIDI(float velocity) {
  const double v = std::round(static_cast<double>(velocity) * 127.0);
  if (!(v > 0)) return 0;  // NaN included
  if (v > 127) return 127;
  return static_cast<uint8_t>(v);
}

namespace {

void prepare(Context& ctx, double sampleRate, int32_t numSamples) {
  ctx.SampleRate = sampleRate;
  ctx.changeCount = 0;
  ctx.coalescedCount = 0;
  ctx.droppedCount = 0;
  ctx.droppedEventCount = 0;
  ctx.eventBuffer->ClearAll();
  ctx.blockInput.clear();
  ctx.blockOutput.clear();
  ctx.Input = {};
  ctx.Output = {};
  for (BusBuffers& b : ctx.blockInputBuses) b.Channels = {};
  for (BusBuffers& b : ctx.blockOutputBuses) b.Channels = {};
  // A processor exception in the previous block may have left sub-block
  // views in place.
  if (ctx.Buses != nullptr) {
    ctx.Buses->InputBuses = ctx.blockInputBuses;
    ctx.Buses->OutputBuses = ctx.blockOutputBuses;
  }
  ctx.SetNumSamples(numSamples);
}

void readTransport(TransportInfo& t, const vst3::ProcessContext* pc) {
  t = TransportInfo{};
  if (pc == nullptr) return;
  using PC = vst3::ProcessContext;
  const uint32_t s = pc->state;
  t.IsPlaying = (s & PC::kPlaying) != 0;
  t.IsCycling = (s & PC::kCycleActive) != 0;
  t.IsRecording = (s & PC::kRecording) != 0;
  if (s & PC::kTempoValid) {
    t.HasTempo = true;
    t.Tempo = pc->tempo;
  }
  if (s & PC::kTimeSigValid) {
    t.HasTimeSignature = true;
    t.TimeSigNumerator = pc->timeSigNumerator;
    t.TimeSigDenominator = pc->timeSigDenominator;
  }
  if (s & PC::kProjectTimeMusicValid) {
    t.HasMusicalTime = true;
    t.ProjectTimeMusic = pc->projectTimeMusic;
  }
  if (s & PC::kBarPositionValid) {
    t.HasBarPosition = true;
    t.BarPositionMusic = pc->barPositionMusic;
  }
  if (s & PC::kCycleValid) {
    t.HasCycle = true;
    t.CycleStartMusic = pc->cycleStartMusic;
    t.CycleEndMusic = pc->cycleEndMusic;
  }
  if (s & PC::kContTimeValid) {
    t.HasContinuousTime = true;
    t.ContinuousTimeSamples = pc->continousTimeSamples;
  }
  if (s & PC::kClockValid) t.SamplesToNextClock = pc->samplesToNextClock;
  t.ProjectTimeSamples = pc->projectTimeSamples;
}

// Maps the host's bus records onto the bus views as channel views of n
// samples. A bus is used only whole: active, with the declared channel count
// and every channel pointer present.
void mapBuses(std::vector<Samples>& list, std::vector<BusBuffers>& views,
              const vst3::AudioBusBuffers* host, int32_t hostCount, int32_t n) {
  if (hostCount <= 0 || host == nullptr) return;
  const std::size_t count = std::min(static_cast<std::size_t>(hostCount), views.size());
  for (std::size_t i = 0; i < count; ++i) {
    BusBuffers& view = views[i];
    const bus::Info* info = view.BusInfo.get();
    if (info == nullptr || !info->Active()) continue;
    if (info->ChannelCount != host[i].numChannels || info->ChannelCount <= 0) continue;
    const std::size_t channels = static_cast<std::size_t>(info->ChannelCount);
    // The list never reallocates: earlier buses' views point into it.
    if (list.size() + channels > list.capacity()) continue;
    float** table = getChannelBuffers32(host[i]);
    if (table == nullptr) continue;
    const std::size_t first = list.size();
    for (std::size_t j = 0; j < channels; ++j) {
      if (table[j] != nullptr) list.emplace_back(table[j], static_cast<std::size_t>(n));
    }
    if (list.size() - first == channels) {
      view.Channels = std::span<const Samples>(list.data() + first, channels);
    } else {
      list.resize(first);
    }
  }
}

// Adds n to a block counter, stopping at the largest value.
void addCount(int32_t& counter, int64_t n) {
  counter = static_cast<int32_t>(
      std::min<int64_t>(int64_t{counter} + n, std::numeric_limits<int32_t>::max()));
}

// The host's note events, only for a processor with an active event input,
// and at most the room reserved at setup: the list never grows here.
void readEvents(Context& ctx, vst3::IEventList* list) {
  ctx.blockEvents.clear();
  if (ctx.noteInputBus == nullptr || !ctx.noteInputBus->Active()) return;
  const int32_t count = getEventCount(list);
  if (list == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    if (ctx.blockEvents.size() >= ctx.eventCapacity) {
      addCount(ctx.droppedEventCount, count - i);
      return;
    }
    vst3::Event host{};
    if (getEvent(list, i, &host) != vst3::kResultOk) continue;
    midi::Event e;
    switch (getEventType(host)) {
      case vst3::Event::kNoteOnEvent: {
        const vst3::NoteOnEvent& on = getNoteOnEvent(host);
        e.Type = midi::EventTypeNoteOn;
        e.Channel = static_cast<uint8_t>(on.channel);
        e.Data1 = static_cast<uint8_t>(on.pitch);
        e.Data2 = velocityToMIDI(on.velocity);
        break;
      }
      case vst3::Event::kNoteOffEvent: {
        const vst3::NoteOffEvent& off = getNoteOffEvent(host);
        e.Type = midi::EventTypeNoteOff;
        e.Channel = static_cast<uint8_t>(off.channel);
        e.Data1 = static_cast<uint8_t>(off.pitch);
        e.Data2 = velocityToMIDI(off.velocity);
        break;
      }
      default:
        continue;
    }
    e.Offset = host.sampleOffset;
    ctx.blockEvents.push_back(e);
  }
}

// Collects the host's points into the change array. The last point of every
// queue always lands: it is the value the host expects the parameter to have
// after the block. When the array cannot hold every point, the room left
// after the last points is shared among the queues in proportion to their
// intermediate points, each keeping evenly spaced ones; the rest are thinned
// out (coalesced: a later point of the same queue carries the value on).
// Queues beyond the array's length get no entry at all (dropped). One pass
// over the queues to count, then one read per kept point: linear in what is
// kept, whatever the host sends.
void collectChanges(Context& ctx, vst3::IParameterChanges* changes) {
  if (changes == nullptr) return;
  const int64_t capacity = static_cast<int64_t>(ctx.paramChanges.size());
  const int32_t queues = getParameterChangeCount(changes);
  int64_t lasts = 0;
  int64_t intermediates = 0;
  for (int32_t i = 0; i < queues; ++i) {
    const int32_t points = getPointCount(getParameterData(changes, i));
    if (points <= 0) continue;
    ++lasts;
    intermediates += points - 1;
  }
  // Entries still held for the last points of the queues to come.
  int64_t lastsLeft = std::min(lasts, capacity);
  const int64_t room = capacity - lastsLeft;
  auto store = [&](uint32_t id, int32_t index, vst3::IParamValueQueue* queue) {
    int32_t offset = 0;
    double value = 0;
    if (getPoint(queue, index, &offset, &value) != vst3::kResultOk) return false;
    ctx.paramChanges[static_cast<std::size_t>(ctx.changeCount++)] = {id, value, offset};
    return true;
  };
  for (int32_t i = 0; i < queues; ++i) {
    vst3::IParamValueQueue* queue = getParameterData(changes, i);
    if (queue == nullptr) continue;
    const int32_t points = getPointCount(queue);
    if (points <= 0) continue;
    if (lastsLeft == 0) {
      addCount(ctx.droppedCount, points);
      continue;
    }
    const uint32_t id = getParameterId(queue);
    const int64_t middle = points - 1;
    const int64_t keep = intermediates <= room ? middle : middle * room / intermediates;
    int32_t next = 0;  // after the last point kept so far
    int64_t kept = 0;
    for (int64_t k = 0; k < keep; ++k) {
      // A host that counts differently the second time gets no more room.
      if (ctx.changeCount >= capacity - lastsLeft) break;
      const auto j = static_cast<int32_t>(k * middle / keep);
      if (!store(id, j, queue)) continue;
      ++kept;
      next = j + 1;
    }
    // The last point the host answers for, unless it is one already kept.
    for (int32_t j = points - 1; j >= next; --j) {
      if (!store(id, j, queue)) continue;
      if (j < points - 1) ++kept;  // an intermediate point stands in for it
      break;
    }
    addCount(ctx.coalescedCount, middle - kept);
    --lastsLeft;
  }
}

void publishEvents(Context& ctx, int32_t start, int32_t end) {
  midi::EventQueue& q = ctx.InputEvents();
  q.Clear();
  if (ctx.blockEvents.empty()) return;
  // The queue was built with room for every event of a block; it is never
  // grown here.
  std::size_t room = q.Capacity();
  for (const midi::Event& e : ctx.blockEvents) {
    if (e.Offset < start || e.Offset >= end) continue;
    if (room-- == 0) break;
    midi::Event shifted = e;
    shifted.Offset = e.Offset - start;
    q.Add(shifted);
  }
}

void sendNotes(Context& ctx, vst3::IEventList* list, int32_t base) {
  if (list == nullptr || ctx.noteOutputBus == nullptr || !ctx.noteOutputBus->Active()) return;
  ctx.outputEvents.clear();
  ctx.OutputEvents().AppendAllEvents(ctx.outputEvents);
  const int32_t count = ctx.NumSamples();
  for (const midi::Event& e : ctx.outputEvents) {
    if (e.Offset < 0 || e.Offset >= count) continue;
    if (e.Type != midi::EventTypeNoteOn && e.Type != midi::EventTypeNoteOff) continue;
    if (e.Note() >= 128 || e.Velocity() >= 128 || e.Channel > 15) continue;
    addOutputNote(list, base + e.Offset, e.Channel, e.Note(), e.Velocity(),
                  e.Type == midi::EventTypeNoteOn);
  }
  ctx.outputEvents.clear();
  ctx.OutputEvents().Clear();
}

void chunkChannels(std::span<const Samples> channels, int32_t start, int32_t end,
                   std::vector<Samples>& out) {
  const std::size_t s = static_cast<std::size_t>(start);
  for (const Samples& ch : channels) {
    if (ch.size() <= s) continue;
    const std::size_t e = std::min(ch.size(), static_cast<std::size_t>(end));
    out.push_back(ch.subspan(s, e - s));
  }
}

void chunkBuses(const std::vector<BusBuffers>& block, std::vector<BusBuffers>& chunk,
                std::vector<Samples>& list, int32_t start, int32_t end) {
  list.clear();
  for (std::size_t i = 0; i < block.size() && i < chunk.size(); ++i) {
    const std::size_t first = list.size();
    chunkChannels(block[i].Channels, start, end, list);
    chunk[i].Channels = std::span<const Samples>(list.data() + first, list.size() - first);
  }
}

// What a program switch inside process changed, for the host's output
// change list: the values before the switch, compared afterwards. Reads and
// writes only preallocated storage.
class SwitchReport {
 public:
  SwitchReport(Context& ctx, vst3::IParameterChanges* out) : ctx_(ctx), out_(out) {}

  // Nothing is recorded when the host passed no output list.
  bool wanted() const { return out_ != nullptr && ctx_.params != nullptr; }

  void before() {
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i)
      ctx_.programSnapshot[i] = ctx_.params->FindByIndex(static_cast<int32_t>(i))->GetNormalized();
  }

  // Reports every parameter whose value differs from before(), except those
  // the host itself changes at this position (it knows their values).
  void after(int32_t offset, std::span<const ParameterChange> hostChanges) {
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
      const param::Parameter* p = ctx_.params->FindByIndex(static_cast<int32_t>(i));
      const double v = p->GetNormalized();
      if (std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(ctx_.programSnapshot[i])) continue;
      bool host = false;
      for (const ParameterChange& c : hostChanges) host = host || c.ParamID == p->ID;
      if (!host) addOutputParameterPoint(out_, p->ID, offset, v);
    }
  }

 private:
  std::size_t count() const {
    return std::min(static_cast<std::size_t>(std::max(ctx_.params->FindCount(), 0)),
                    ctx_.programSnapshot.size());
  }

  Context& ctx_;
  vst3::IParameterChanges* out_;
};

class Block {
 public:
  Block(Context& ctx, const vst3::ProcessData& data, BlockClient& client, ProgramHandOver* programs)
      : ctx_(ctx), data_(data), client_(client), programs_(programs) {}

  void Run() {
    if (ctx_.changeCount > 0) {
      ctx_.SortParameterChanges();
      runSampleAccurate();
    } else {
      publishEvents(ctx_, 0, ctx_.NumSamples());
      client_.ProcessAudio(ctx_);
      sendNotes(ctx_, data_.outputEvents, 0);
    }
  }

 private:
  void runSampleAccurate() {
    const std::span<const Samples> blockIn = ctx_.Input;
    const std::span<const Samples> blockOut = ctx_.Output;
    const int32_t n = ctx_.NumSamples();
    int32_t last = 0;
    int32_t i = 0;
    while (i < ctx_.changeCount) {
      const int32_t raw = ctx_.paramChanges[static_cast<std::size_t>(i)].SampleOffset;
      const int32_t o = std::min(raw, n);
      if (last < o) {
        subBlock(last, o);
        last = o;
      }
      int32_t k = i + 1;
      while (k < ctx_.changeCount &&
             ctx_.paramChanges[static_cast<std::size_t>(k)].SampleOffset == raw)
        ++k;
      applyGroup(i, k);
      i = k;
    }
    if (last < n) subBlock(last, n);
    ctx_.Input = blockIn;
    ctx_.Output = blockOut;
  }

  void applyGroup(int32_t from, int32_t to) {
    const auto changes =
        std::span<const ParameterChange>(ctx_.paramChanges)
            .subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    for (const ParameterChange& c : changes) client_.TraceParameterChange(c);
    const uint32_t programID = programs_ != nullptr ? programs_->ProgramParameterID() : 0;
    if (programs_ != nullptr) {
      SwitchReport report(ctx_, data_.outputParameterChanges);
      for (const ParameterChange& c : changes) {
        if (c.ParamID != programID || !std::isfinite(c.Value)) continue;
        if (report.wanted()) report.before();
        if (programs_->ApplyHostSelection(c.Value) && report.wanted())
          report.after(switchOffset(c.SampleOffset), changes);
      }
    }
    for (const ParameterChange& c : changes) {
      if (programs_ != nullptr && c.ParamID == programID) continue;
      ctx_.ApplyParameterChange(c);
      if (std::isfinite(c.Value) && ctx_.params != nullptr &&
          ctx_.params->Find(c.ParamID) != nullptr)
        client_.AutomationParameterChanged(c.ParamID, std::clamp(c.Value, 0.0, 1.0));
    }
  }

  // A switch at a raw offset, as a position inside the block.
  int32_t switchOffset(int32_t raw) const {
    return std::clamp(raw, 0, std::max(ctx_.NumSamples() - 1, 0));
  }

  void subBlock(int32_t start, int32_t end) {
    const int32_t blockCount = ctx_.NumSamples();
    ctx_.SetNumSamples(end - start);
    if (ctx_.Buses != nullptr) {
      chunkBuses(ctx_.blockInputBuses, ctx_.chunkInputBuses, ctx_.chunkInput, start, end);
      chunkBuses(ctx_.blockOutputBuses, ctx_.chunkOutputBuses, ctx_.chunkOutput, start, end);
      ctx_.Buses->InputBuses = ctx_.chunkInputBuses;
      ctx_.Buses->OutputBuses = ctx_.chunkOutputBuses;
    } else {
      ctx_.chunkInput.clear();
      ctx_.chunkOutput.clear();
      chunkChannels(ctx_.blockInput, start, end, ctx_.chunkInput);
      chunkChannels(ctx_.blockOutput, start, end, ctx_.chunkOutput);
    }
    ctx_.Input = ctx_.chunkInput;
    ctx_.Output = ctx_.chunkOutput;
    publishEvents(ctx_, start, end);

    TransportInfo& t = *ctx_.Transport;
    const TransportInfo saved = t;
    if (start > 0 && t.IsPlaying) {
      t.ProjectTimeSamples += start;
      if (t.HasContinuousTime) t.ContinuousTimeSamples += start;
      // Without a sample rate (no setup yet) the musical position stays.
      if (t.HasTempo && t.Tempo > 0 && t.HasMusicalTime && ctx_.SampleRate > 0)
        t.ProjectTimeMusic += start / (60.0 / t.Tempo * ctx_.SampleRate);
    }

    client_.ProcessAudio(ctx_);
    sendNotes(ctx_, data_.outputEvents, start);

    t = saved;
    if (ctx_.Buses != nullptr) {
      ctx_.Buses->InputBuses = ctx_.blockInputBuses;
      ctx_.Buses->OutputBuses = ctx_.blockOutputBuses;
    }
    ctx_.Input = ctx_.blockInput;
    ctx_.Output = ctx_.blockOutput;
    ctx_.SetNumSamples(blockCount);
  }

  Context& ctx_;
  const vst3::ProcessData& data_;
  BlockClient& client_;
  ProgramHandOver* programs_;
};

// The read-only parameters a block changed (meters) reach the host's output
// list at the block's last sample, so that its generic editor shows them.
void reportReadOnly(Context& ctx, vst3::IParameterChanges* out, int32_t samples) {
  if (out == nullptr) return;
  const int32_t last = std::max(samples - 1, 0);
  for (auto& [p, reported] : ctx.readOnlyReported) {
    const double v = p->GetNormalized();
    if (std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(reported)) continue;
    addOutputParameterPoint(out, p->ID, last, v);
    reported = v;
  }
}

}  // namespace

Error ProcessBlock(Context& ctx, const vst3::ProcessData& data, double sampleRate,
                   BlockClient& client, ProgramHandOver* programs) {
  if (data.symbolicSampleSize != vst3::kSample32) return errSampleSize();
  // Work buffers and any per-block state of the processor are sized for the
  // largest block announced at setup; a longer block is refused untouched.
  if (data.numSamples > ctx.maxBlockSize) return errBlockTooLarge();

  prepare(ctx, sampleRate, data.numSamples);
  readTransport(*ctx.Transport, data.processContext);
  if (ctx.Buses != nullptr) {
    const int32_t n = ctx.NumSamples();
    mapBuses(ctx.blockInput, ctx.blockInputBuses, data.inputs, data.numInputs, n);
    mapBuses(ctx.blockOutput, ctx.blockOutputBuses, data.outputs, data.numOutputs, n);
    ctx.Input = ctx.blockInput;
    ctx.Output = ctx.blockOutput;
  }
  readEvents(ctx, data.inputEvents);
  collectChanges(ctx, data.inputParameterChanges);
  if (programs != nullptr) {
    // A controller's choice applies before the block's first sample. The
    // values are taken before asking whether one waits: a choice that
    // arrives in between still switches with something to compare.
    SwitchReport report(ctx, data.outputParameterChanges);
    if (report.wanted()) report.before();
    if (programs->ApplyPending(ctx.ParameterChanges()) && report.wanted()) report.after(0, {});
  }

  Block(ctx, data, client, programs).Run();
  reportReadOnly(ctx, data.outputParameterChanges, data.numSamples);
  return Error();
}

}  // namespace tessel::process
