// The block context handed to a processor's ProcessAudio: channel views of
// the host's buffers, the block's parameter changes, transport and events,
// and scratch memory. Everything in it is allocated when it is built (when
// an instance is built and at every processing setup), so the audio thread
// only rewrites views and counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "framework/midi/event.h"
#include "framework/midi/event_queue.h"
#include "framework/process/parameter_change.h"
#include "framework/process/transport.h"

namespace tessel::bus {
class Info;
class Configuration;
}  // namespace tessel::bus

namespace tessel::param {
class Parameter;
class Registry;
}  // namespace tessel::param

namespace tessel::process {

// A view of one channel's samples (the host's memory, never a copy).
using Samples = std::span<float>;

// Largest block assumed before the host's first processing setup.
inline constexpr int32_t defaultMaxBlockSize = 8192;
// Bounds of the parameter-change array.
inline constexpr std::size_t minParameterChanges = 128;
inline constexpr std::size_t maxParameterChanges = 16384;
// Room of the per-sample and event scratch lists.
inline constexpr std::size_t maxScratchChannels = 32;
inline constexpr std::size_t eventScratchCapacity = 64;

// Length of the parameter-change array for a maximum block size.
std::size_t ParameterChangeCapacity(int32_t maxBlockSize);
// Host events a block may bring when the processor declares an event input
// (one per sample of the largest block, within the same bounds as the
// parameter changes); further events of a block are dropped and counted.
std::size_t InputEventCapacity(int32_t maxBlockSize);

class Context;

// The channels of one audio bus in the current block or sub-block.
struct BusBuffers {
  // A sub-range of the context's Input or Output; empty when the host's
  // buffers for this bus were not usable in this block.
  std::span<const Samples> Channels;
  // A copy of the bus description that shares the live activation flag.
  std::shared_ptr<const bus::Info> BusInfo;
};

// Per-bus views of a context whose processor declares buses.
struct MultiBusContext {
  Context* context = nullptr;
  std::span<BusBuffers> InputBuses;
  std::span<BusBuffers> OutputBuses;
  // The instance's bus configuration (owned by the instance, which outlives
  // every context it builds).
  const bus::Configuration* BusConfig = nullptr;
};

// One audio bus of a layout handed to NewContext.
struct AudioBusLayout {
  int32_t ChannelCount = 0;
  std::shared_ptr<const bus::Info> BusInfo;
};

// What a context is built for.
struct ContextSpec {
  // Largest block; sizes the work buffers and the parameter-change array
  // (negative values count as 0).
  int32_t maxBlockSize = defaultMaxBlockSize;
  param::Registry* params = nullptr;
  // With a bus configuration the context gets per-bus views (Buses) and
  // channel lists with room for every declared channel; without one the
  // processor sees no channels.
  const bus::Configuration* busConfig = nullptr;
  std::vector<AudioBusLayout> inputBuses;   // audio input buses, in bus order
  std::vector<AudioBusLayout> outputBuses;  // audio output buses, in bus order
  // The first event input bus, if any: without one the host's events are
  // never read.
  std::shared_ptr<const bus::Info> noteInputBus;
  // The first event output bus, if any: notes the processor emits reach the
  // host only through it.
  std::shared_ptr<const bus::Info> noteOutputBus;
  // Room of the output event queue and of the list it is drained into.
  std::size_t outputEventCapacity = midi::defaultQueueCapacity;
};

class Context {
 public:
  // Use NewContext: the views point into the context's own storage.
  explicit Context(const ContextSpec& spec);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  // --- What processors use ---

  // Input and output channels of the current block or sub-block, all buses'
  // channels in bus order. Output channels alias the host's buffers: a
  // processor writes its results in place.
  std::span<const Samples> Input;
  std::span<const Samples> Output;
  // The sample rate of the last processing setup.
  double SampleRate = 0;
  // Per-bus views; null when the processor declares no buses.
  MultiBusContext* Buses = nullptr;
  // Transport state of the current block (shifted to a sub-block's start).
  TransportInfo* Transport = nullptr;

  // numSamples when set, else the length of the first input channel if it
  // is not empty, else that of the first output channel, else 0.
  int32_t NumSamples() const;
  // Stores max(n, 0).
  void SetNumSamples(int32_t n);

  // A format room that filled blockInput and blockOutput with the block's
  // channels (bus order is channel order): points each bus's views at its
  // share of them, publishes those through Buses, and makes them the
  // block's Input and Output. Audio thread; allocates nothing.
  void BindBlockChannels();

  // Stable sort of the collected changes by sample offset.
  void SortParameterChanges();
  // Sets the parameter's normalized value; an unknown ID is ignored.
  void ApplyParameterChange(const ParameterChange& change);
  std::span<const ParameterChange> ParameterChanges() const {
    return {paramChanges.data(), static_cast<std::size_t>(changeCount)};
  }
  int32_t CoalescedParameterChanges() const { return coalescedCount; }
  int32_t DroppedParameterChanges() const { return droppedCount; }
  // Host events of this block left out because the block brought more than
  // eventCapacity.
  int32_t DroppedEvents() const { return droppedEventCount; }

  // Events for the current block or sub-block, offsets relative to its start.
  midi::EventQueue& InputEvents() { return eventBuffer->InputQueue(); }
  // Events the processor emits; notes are forwarded to the host.
  midi::EventQueue& OutputEvents() { return eventBuffer->OutputQueue(); }
  // Grows the output queue's room to at least n events.
  void ReserveOutputEvents(std::size_t n) { eventBuffer->ReserveOutputEvents(n); }

  param::Registry* Params() const { return params; }

  // --- Block state ---

  int32_t numSamples = 0;
  bool hasNumSamples = false;
  // The largest block this context was built for.
  int32_t maxBlockSize = 0;
  // Scratch for processors, maxBlockSize samples each.
  std::vector<float> workBuffer;
  std::vector<float> tempBuffer;
  // Per-sample scratch, empty with room for maxScratchChannels.
  std::vector<float> sampleIn;
  std::vector<float> sampleOut;
  param::Registry* params = nullptr;
  // Fixed length (the capacity); the first changeCount entries are in use.
  std::vector<ParameterChange> paramChanges;
  // Same length: the merge buffer of SortParameterChanges, so sorting
  // allocates nothing.
  std::vector<ParameterChange> sortScratch;
  int32_t changeCount = 0;
  // Points left out because the array could not hold them all: thinned
  // out of a queue whose later point carries the value on (coalesced), or
  // of a queue that found no entry at all (dropped; only when a block
  // brings more queues than the array has entries).
  int32_t coalescedCount = 0;
  int32_t droppedCount = 0;
  midi::EventBuffer* eventBuffer = nullptr;
  // Scratch for processors, empty with room for eventScratchCapacity.
  std::vector<midi::Event> eventScratch;
  std::vector<midi::Event> dispatchScratch;

  // --- Reusable storage of the format's processing bridge (audio thread) ---

  // Backing of the block's Input/Output views (room for every declared
  // channel) and of the sub-block views.
  std::vector<Samples> blockInput;
  std::vector<Samples> blockOutput;
  std::vector<Samples> chunkInput;
  std::vector<Samples> chunkOutput;
  // Per-bus views of the whole block and of the current sub-block.
  std::vector<BusBuffers> blockInputBuses;
  std::vector<BusBuffers> blockOutputBuses;
  std::vector<BusBuffers> chunkInputBuses;
  std::vector<BusBuffers> chunkOutputBuses;
  // Note events of the host's list for the whole block, in host order: at
  // most eventCapacity (room reserved; 0 without an event input bus).
  std::vector<midi::Event> blockEvents;
  std::size_t eventCapacity = 0;
  int32_t droppedEventCount = 0;
  // First event input bus, or null.
  std::shared_ptr<const bus::Info> noteInputBus;
  // Output queue drained for sending.
  std::vector<midi::Event> outputEvents;
  // First event output bus, or null.
  std::shared_ptr<const bus::Info> noteOutputBus;
  // The parameters' normalized values just before a program switch, by
  // registry index (one per parameter registered when the context was
  // built), so the switch can tell the host what it changed.
  std::vector<double> programSnapshot;
  // The read-only parameters (meters) with the value last reported to the
  // host, so that what a block changed reaches its output change list.
  std::vector<std::pair<param::Parameter*, double>> readOnlyReported;

 private:
  TransportInfo transport_;
  midi::EventBuffer events_;
  std::unique_ptr<MultiBusContext> buses_;
};

// Fills busConfig, inputBuses, outputBuses, noteInputBus and noteOutputBus from a bus
// configuration (null: no buses). Each view gets its own copy of the bus
// description, sharing the live activation flag.
void SetBusLayout(ContextSpec& spec, const bus::Configuration* config);

// Builds a context with everything allocated for the sizes `spec` gives.
std::unique_ptr<Context> NewContext(const ContextSpec& spec);

}  // namespace tessel::process
