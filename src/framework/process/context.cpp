/*
 * Turns a bus configuration into a ContextSpec, builds a context from it, and then works on the
 * storage that context holds. SetBusLayout fills the spec, NewContext sizes the vectors from it,
 * and later BindBlockChannels, SortParameterChanges and SetNumSamples rewrite views, entries and
 * counters in place. Input, Output and the per-bus views are spans into those vectors, so a
 * reallocation would leave them dangling. Bus order is channel order: a bus finds its channels by
 * adding up the counts of the buses before it.
 */
#include "framework/process/context.h"

#include <algorithm>

#include "framework/bus/bus.h"
#include "framework/param/flags.h"
#include "framework/param/registry.h"

namespace tessel::process {

std::size_t ParameterChangeCapacity(int32_t maxBlockSize) {
  // Clamped before the cast: -5 cast directly would become a huge size_t and give 16384 entries
  // instead of 128.
  const std::size_t length = static_cast<std::size_t>(std::max<int32_t>(maxBlockSize, 0));
  return std::clamp(length, minParameterChanges, maxParameterChanges);
}

std::size_t InputEventCapacity(int32_t maxBlockSize) {
  return ParameterChangeCapacity(maxBlockSize);
}

namespace {

// A negative channel count adds nothing, so it cannot wrap the unsigned total.
std::size_t channelTotal(const std::vector<AudioBusLayout>& buses) {
  std::size_t total = 0;
  for (const AudioBusLayout& b : buses)
    total += static_cast<std::size_t>(std::max(b.ChannelCount, 0));
  return total;
}

std::vector<BusBuffers> busViews(const std::vector<AudioBusLayout>& buses) {
  std::vector<BusBuffers> views;
  views.reserve(buses.size());
  // Channels starts empty and gets its range when channels are bound; the bus description is
  // shared with the spec, not copied again.
  for (const AudioBusLayout& b : buses) views.push_back(BusBuffers{{}, b.BusInfo});
  return views;
}

}  // namespace

// eventCapacity is declared before events_ in the class, so it is already set when events_ is
// sized from it. Without a note input bus it is 0, yet the input queue still gets the default
// capacity.
Context::Context(const ContextSpec& spec)
    : eventCapacity(spec.noteInputBus ? InputEventCapacity(spec.maxBlockSize) : 0),
      events_(std::max(eventCapacity, midi::defaultQueueCapacity),
              std::max(spec.outputEventCapacity, midi::defaultQueueCapacity)) {
  const std::size_t length = static_cast<std::size_t>(std::max<int32_t>(spec.maxBlockSize, 0));
  maxBlockSize = static_cast<int32_t>(length);
  workBuffer.assign(length, 0.0f);
  tempBuffer.assign(length, 0.0f);
  sampleIn.reserve(maxScratchChannels);
  sampleOut.reserve(maxScratchChannels);
  params = spec.params;
  // Given full length rather than reserved room, because entries are written by index and
  // changeCount marks how many are in use.
  paramChanges.assign(ParameterChangeCapacity(spec.maxBlockSize), ParameterChange{});
  sortScratch.assign(paramChanges.size(), ParameterChange{});
  Transport = &transport_;
  eventBuffer = &events_;
  eventScratch.reserve(eventScratchCapacity);
  dispatchScratch.reserve(eventScratchCapacity);
  blockEvents.reserve(eventCapacity);
  noteInputBus = spec.noteInputBus;
  outputEvents.reserve(std::max(spec.outputEventCapacity, midi::defaultQueueCapacity));
  noteOutputBus = spec.noteOutputBus;
  if (params != nullptr) {
    programSnapshot.assign(static_cast<std::size_t>(params->FindCount()), 0.0);
    for (int32_t i = 0; i < params->FindCount(); ++i) {
      param::Parameter* p = params->FindByIndex(i);
      // The value at construction is the baseline that later meter values are compared with. The
      // raw pointer requires the parameter to outlive the context.
      if ((p->Flags & param::IsReadOnly) != 0) readOnlyReported.emplace_back(p, p->GetNormalized());
    }
  }

  if (spec.busConfig != nullptr) {
    const std::size_t inputs = channelTotal(spec.inputBuses);
    const std::size_t outputs = channelTotal(spec.outputBuses);
    blockInput.reserve(inputs);
    chunkInput.reserve(inputs);
    blockOutput.reserve(outputs);
    chunkOutput.reserve(outputs);
    blockInputBuses = busViews(spec.inputBuses);
    chunkInputBuses = busViews(spec.inputBuses);
    blockOutputBuses = busViews(spec.outputBuses);
    chunkOutputBuses = busViews(spec.outputBuses);
    buses_ = std::make_unique<MultiBusContext>();
    buses_->context = this;
    // Taken after the view vectors have their final length; adding a bus to them later could move
    // the storage away from these spans.
    buses_->InputBuses = blockInputBuses;
    buses_->OutputBuses = blockOutputBuses;
    buses_->BusConfig = spec.busConfig;
    Buses = buses_.get();
  }
}

Context::~Context() = default;

int32_t Context::NumSamples() const {
  if (hasNumSamples) return numSamples;
  if (!Input.empty() && !Input.front().empty()) return static_cast<int32_t>(Input.front().size());
  if (!Output.empty()) return static_cast<int32_t>(Output.front().size());
  return 0;
}

void Context::SetNumSamples(int32_t n) {
  numSamples = std::max(n, 0);
  // Set even for 0, so an explicit length of 0 is returned as such and does not fall back to the
  // channel lengths.
  hasNumSamples = true;
}

namespace {

// Hands out consecutive ranges: with buses of 2 and 1 channels and three channels in the list,
// they get 0-1 and 2. If the list holds just two, the second bus gets an empty span. The start
// advances even past a bus that did not fit, so later buses never receive another bus's channels.
void bindBuses(std::vector<BusBuffers>& buses, const std::vector<Samples>& channels) {
  std::size_t first = 0;
  for (BusBuffers& b : buses) {
    const std::size_t c = b.BusInfo ? static_cast<std::size_t>(b.BusInfo->ChannelCount) : 0;
    b.Channels = first + c <= channels.size() ? std::span<const Samples>(channels.data() + first, c)
                                              : std::span<const Samples>();
    first += c;
  }
}

}  // namespace

void Context::BindBlockChannels() {
  bindBuses(blockInputBuses, blockInput);
  bindBuses(blockOutputBuses, blockOutput);
  if (Buses != nullptr) {
    Buses->InputBuses = blockInputBuses;
    Buses->OutputBuses = blockOutputBuses;
  }
  Input = blockInput;
  Output = blockOutput;
}

void Context::SortParameterChanges() {
  const std::size_t n = static_cast<std::size_t>(std::max(changeCount, 0));
  if (n < 2) return;
  auto byOffset = [](const ParameterChange& a, const ParameterChange& b) {
    return a.SampleOffset < b.SampleOffset;
  };
  ParameterChange* data = paramChanges.data();
  // A list already in order costs one pass and no copying.
  if (std::is_sorted(data, data + n, byOffset)) return;
  // Bottom-up merge sort through the preallocated scratch array: stable
  // (std::merge takes from the left run on ties) and allocation-free, where
  // std::stable_sort would ask the heap for its buffer.
  ParameterChange* src = data;
  ParameterChange* dst = sortScratch.data();
  // Each pass merges neighbouring runs of `width` entries from src into dst, then the two swap
  // roles. Offsets 9, 3, 1 become 3, 9, 1 at width 1 and 1, 3, 9 at width 2.
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds stop at n, so the last run may be short or have no partner. It is still merged
      // with an empty run, which copies it, because the next pass reads from dst alone.
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::merge(src + lo, src + mid, src + mid, src + hi, dst + lo, byOffset);
    }
    std::swap(src, dst);
  }
  // After an odd number of passes the result lies in the scratch array: two entries take one pass
  // and are copied back, three take two and are already in place.
  if (src != data) std::copy(src, src + n, data);
}

void Context::ApplyParameterChange(const ParameterChange& change) {
  if (params == nullptr) return;
  if (param::Parameter* p = params->Find(change.ParamID)) p->SetNormalized(change.Value);
}

void SetBusLayout(ContextSpec& spec, const bus::Configuration* config) {
  spec.busConfig = config;
  // Cleared first, so a reused spec keeps no buses of an earlier configuration and a null one
  // leaves none. Block size, params and output event capacity stay as they were.
  spec.inputBuses.clear();
  spec.outputBuses.clear();
  spec.noteInputBus = nullptr;
  spec.noteOutputBus = nullptr;
  if (config == nullptr) return;
  for (const bus::Info& b : config->audioBuses) {
    AudioBusLayout layout{b.ChannelCount, std::make_shared<const bus::Info>(b)};
    if (b.Direction == bus::DirectionInput) {
      spec.inputBuses.push_back(std::move(layout));
    } else if (b.Direction == bus::DirectionOutput) {
      spec.outputBuses.push_back(std::move(layout));
    }
  }
  for (const bus::Info& b : config->eventBuses) {
    std::shared_ptr<const bus::Info>& first =
        b.Direction == bus::DirectionInput ? spec.noteInputBus : spec.noteOutputBus;
    // The direction is tested again because the choice above sends everything that is not an input
    // to the output slot. The first bus of a direction wins; later ones are ignored.
    if (!first && (b.Direction == bus::DirectionInput || b.Direction == bus::DirectionOutput))
      first = std::make_shared<const bus::Info>(b);
  }
}

std::unique_ptr<Context> NewContext(const ContextSpec& spec) {
  return std::make_unique<Context>(spec);
}

}  // namespace tessel::process
