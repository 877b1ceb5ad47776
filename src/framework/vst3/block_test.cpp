/*
 * Drives ProcessBlock with fake host data and checks the sub-blocks, events, transport and
 * parameter values that come out. A fixture owns the sample buffers, the parameter registry, the
 * bus configuration and the context, and a recording client stores a snapshot of each ProcessAudio
 * call plus a text log that shows how audio calls, traces and hooks interleave. A typical test
 * fills in the host record, calls run() and compares the snapshots or the log. Tests that alter
 * the bus configuration's list of event buses or the maximum block size must rebuild the context
 * before the next run.
 */
#include "framework/vst3/block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/vst3/host_doubles_test.h"

namespace tessel::process {
namespace {

using testing::Changes;
using testing::Events;
using testing::Queue;

// What the processor saw in one ProcessAudio call.
struct Call {
  int32_t count = 0;
  // Raw start addresses of the channel views, kept so that tests can prove a sub-block points into
  // the host's buffers instead of at a copy.
  std::vector<const float*> in, out;
  std::vector<std::size_t> inLength, outLength;
  std::vector<std::size_t> busIn, busOut;  // channels per bus view
  std::vector<midi::Event> events;
  TransportInfo transport;
  std::vector<double> values;  // parameters 0..3 at the time of the call
  int32_t coalesced = 0, dropped = 0;
};

// Client that copies what it needs out of the context during each call, because the context's
// views, transport and counters change between sub-blocks and are no longer there to inspect once
// the block is over.
class Recorder : public BlockClient {
 public:
  explicit Recorder(param::Registry& params) : params_(params) {}

  void ProcessAudio(Context& ctx) override {
    Call c;
    c.count = ctx.NumSamples();
    for (const Samples& s : ctx.Input) {
      c.in.push_back(s.data());
      c.inLength.push_back(s.size());
    }
    for (const Samples& s : ctx.Output) {
      c.out.push_back(s.data());
      c.outLength.push_back(s.size());
    }
    // The per-bus channel counts are kept apart from the flat channel list above, since a bus
    // without usable channels still has an entry of 0 here but leaves no trace in the flat list.
    if (ctx.Buses != nullptr) {
      for (const BusBuffers& b : ctx.Buses->InputBuses) c.busIn.push_back(b.Channels.size());
      for (const BusBuffers& b : ctx.Buses->OutputBuses) c.busOut.push_back(b.Channels.size());
    }
    ctx.InputEvents().AppendAllEvents(c.events);
    // Copied by value: the transport is shifted for a sub-block and restored afterwards, so a kept
    // pointer would show the wrong position later.
    c.transport = *ctx.Transport;
    // Reads the registry at this moment, which reveals which changes had been applied before the
    // audio call. Only IDs 0 to 3 are captured, so a test that looks at values must use one of
    // these.
    for (uint32_t id = 0; id < 4; ++id) c.values.push_back(params_.GetNormalized(id).first);
    c.coalesced = ctx.CoalescedParameterChanges();
    c.dropped = ctx.DroppedParameterChanges();
    calls.push_back(c);
    log.push_back("audio " + std::to_string(c.count));
    // Runs after the snapshot is stored, so whatever the hook writes to the outputs or emits as
    // events does not appear in the recorded call.
    if (onProcess) onProcess(ctx);
  }
  void AutomationParameterChanged(uint32_t id, double v) override {
    log.push_back("auto " + std::to_string(id) + "=" + std::to_string(v));
  }
  // Logs ID and offset but not the value; the value appears in the hook's line, and only if the
  // change was accepted.
  void TraceParameterChange(const ParameterChange& c) override {
    log.push_back("trace " + std::to_string(c.ParamID) + "@" + std::to_string(c.SampleOffset));
  }

  std::vector<Call> calls;
  // One shared sequence for audio, trace and hook entries. Comparing it as a whole checks the
  // order across the three kinds, which separate lists could not do.
  std::vector<std::string> log;
  std::function<void(Context&)> onProcess;

 private:
  param::Registry& params_;
};

// Common setup: a stereo input and output, eight parameters with IDs 0 to 7, and a 64-sample block
// inside a 256-sample maximum. The host record points at members of the fixture, so tests can
// change one detail and run again.
class ProcessBlockTest : public ::testing::Test {
 protected:
  static constexpr int32_t kMaxBlock = 256;

  ProcessBlockTest() : recorder(params) {
    for (uint32_t id = 0; id < 8; ++id) {
      EXPECT_TRUE(
          params.Add(param::New(id, std::string("P").append(std::to_string(id))).TryBuild().param)
              .ok());
    }
    config = bus::Stereo();
    build();
    // The buffers start at 0.5 so that a test can tell untouched output from output the processor
    // has written.
    for (auto* ch : {&inL, &inR, &outL, &outR}) ch->assign(kMaxBlock, 0.5f);
    inPtrs = {inL.data(), inR.data()};
    outPtrs = {outL.data(), outR.data()};
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inPtrs.data();
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outPtrs.data();
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }

  // Replaces the context with a new one for the current configuration. Must be called again after
  // event buses are added or removed; toggling a bus active or inactive takes effect without it. A
  // smaller maxBlock also shrinks the room for changes and events, which the overflow tests rely
  // on.
  void build(int32_t maxBlock = kMaxBlock) {
    ContextSpec spec;
    spec.maxBlockSize = maxBlock;
    spec.params = &params;
    SetBusLayout(spec, &config);
    ctx = NewContext(spec);
  }

  Error run(ProgramHandOver* programs = nullptr) {
    return ProcessBlock(*ctx, data, 48000, recorder, programs);
  }

  // Declared before the recorder because the recorder keeps a reference to it, and members are
  // constructed in declaration order.
  param::Registry params;
  Recorder recorder;
  bus::Configuration config;
  std::unique_ptr<Context> ctx;
  // Start of the pointer chain the host side sees: sample vectors, then the tables of channel
  // pointers, then the bus records, then the process data. Each level holds plain pointers into
  // the one before it.
  std::vector<float> inL, inR, outL, outR;
  std::vector<float*> inPtrs, outPtrs;
  vst3::AudioBusBuffers inBus{}, outBus{};
  // Zero-initialised, so parameter changes, event lists and the process context are null until a
  // test sets them.
  vst3::ProcessData data{};
};

// Changes at 10, 10 and 40 cut 64 samples into runs of 10, 30 and 24. Both changes at offset 10
// form one group and cause one split, not two.
TEST_F(ProcessBlockTest, SplitsAtEachDistinctOffsetAndAppliesGroupsInHostOrder) {
  Queue p3(3, {{10, 0.25}, {10, 0.75}});
  Queue p5(5, {{40, 0.5}});
  Changes changes({&p3, &p5});
  data.inputParameterChanges = &changes;

  ASSERT_TRUE(run().ok());
  // Within a group the traces all come first and the hooks follow, so the two changes at offset 10
  // give trace, trace, auto, auto.
  EXPECT_EQ(recorder.log,
            (std::vector<std::string>{"audio 10", "trace 3@10", "trace 3@10", "auto 3=0.250000",
                                      "auto 3=0.750000", "audio 30", "trace 5@40",
                                      "auto 5=0.500000", "audio 24"}));
  ASSERT_EQ(recorder.calls.size(), 3u);
  // Each sub-block sees views into the host's buffers at its own start.
  const std::size_t starts[] = {0, 10, 40}, lengths[] = {10, 30, 24};
  for (std::size_t i = 0; i < 3; ++i) {
    const Call& c = recorder.calls[i];
    ASSERT_EQ(c.in.size(), 2u);
    ASSERT_EQ(c.out.size(), 2u);
    EXPECT_EQ(c.in[1], inR.data() + starts[i]);
    EXPECT_EQ(c.out[0], outL.data() + starts[i]);
    EXPECT_EQ(c.inLength[0], lengths[i]);
    EXPECT_EQ(c.outLength[1], lengths[i]);
    EXPECT_EQ(c.busIn, std::vector<std::size_t>{2});
    EXPECT_EQ(c.busOut, std::vector<std::size_t>{2});
  }
  // The first sub-block still sees the old value. The second sees 0.75 and not 0.25, because the
  // later point of an equal-offset pair is applied last.
  EXPECT_EQ(recorder.calls[0].values[3], 0);
  EXPECT_EQ(recorder.calls[1].values[3], 0.75);
  // The whole block is visible again afterwards.
  EXPECT_EQ(ctx->NumSamples(), 64);
  EXPECT_EQ(ctx->Input.size(), 2u);
  EXPECT_EQ(ctx->Input[0].size(), 64u);
  // The bus views must point back at the block-wide array too, not at the one narrowed for the
  // last sub-block.
  EXPECT_EQ(ctx->Buses->InputBuses.data(), ctx->blockInputBuses.data());
}

// Offset 20 occurs in both queues. The sort has to be stable: parameter 1 comes first there
// because its queue is first in the host's list, although parameter 2 has the earliest change of
// all.
TEST_F(ProcessBlockTest, EqualOffsetsKeepQueueThenPointOrderAfterSorting) {
  Queue a(1, {{20, 0.1}, {30, 0.2}});
  Queue b(2, {{10, 0.3}, {20, 0.4}});
  Changes changes({&a, &b});
  data.inputParameterChanges = &changes;
  ASSERT_TRUE(run().ok());
  std::vector<std::string> traces;
  for (const std::string& line : recorder.log) {
    if (line.rfind("trace", 0) == 0) traces.push_back(line);
  }
  EXPECT_EQ(traces,
            (std::vector<std::string>{"trace 2@10", "trace 1@20", "trace 2@20", "trace 1@30"}));
}

// A change at or before the first sample is visible to the single audio call, and one at or past
// the end is not, yet in both cases the registry holds the new value afterwards. None of them may
// split the block or create an empty sub-block.
TEST_F(ProcessBlockTest, ChangesOutsideTheBlockApplyBeforeOrAfterIt) {
  const struct {
    const char* name;
    int32_t offset;
    double seenByFirstCall;
    std::vector<int32_t> counts;
  } cases[] = {
      {"negative offset applies before the first sample", -5, 0.5, {64}},
      {"offset at the block length applies after the block", 64, 0, {64}},
      {"huge offset applies after the block", std::numeric_limits<int32_t>::max(), 0, {64}},
      {"offset 0 applies before the first sample", 0, 0.5, {64}},
  };
  for (const auto& c : cases) {
    // The cases share one registry, so the value left by the previous case has to be cleared for
    // the first-call check to mean something.
    params.Get(1)->SetNormalized(0);
    recorder.calls.clear();
    Queue q(1, {{c.offset, 0.5}});
    Changes changes({&q});
    data.inputParameterChanges = &changes;
    ASSERT_TRUE(run().ok()) << c.name;
    std::vector<int32_t> counts;
    for (const Call& call : recorder.calls) counts.push_back(call.count);
    EXPECT_EQ(counts, c.counts) << c.name;
    EXPECT_EQ(recorder.calls[0].values[1], c.seenByFirstCall) << c.name;
    EXPECT_EQ(params.GetNormalized(1).first, 0.5) << c.name;
  }
}

TEST_F(ProcessBlockTest, ProcessAudioRunsOnceWithoutChangesAndNeverForEmptySubBlocks) {
  // No changes: once, also for an empty or negative block.
  for (int32_t n : {64, 0, -7}) {
    recorder.calls.clear();
    data.numSamples = n;
    ASSERT_TRUE(run().ok());
    ASSERT_EQ(recorder.calls.size(), 1u) << n;
    // A negative length is treated as zero: -7 arrives at the processor as a count of 0.
    EXPECT_EQ(recorder.calls[0].count, std::max(n, 0)) << n;
  }
  // Changes in an empty block are applied without any audio call.
  recorder.calls.clear();
  // Both points lie at or past the end of a zero-length block. They are still applied in order, so
  // the second one, 0.8, is what remains.
  Queue q(2, {{0, 0.9}, {5, 0.8}});
  Changes changes({&q});
  data.inputParameterChanges = &changes;
  data.numSamples = 0;
  ASSERT_TRUE(run().ok());
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(params.GetNormalized(2).first, 0.8);
}

// The entries of parameter id, in array order.
std::vector<ParameterChange> entriesOf(const Context& ctx, uint32_t id) {
  std::vector<ParameterChange> out;
  for (const ParameterChange& c : ctx.ParameterChanges()) {
    if (c.ParamID == id) out.push_back(c);
  }
  return out;
}

// n points of a queue spread over a 64-sample block in rising order, point
// i with value i / 1000.
std::vector<std::pair<int32_t, double>> pointsUpTo(int32_t n) {
  std::vector<std::pair<int32_t, double>> points;
  // Integer division spreads the offsets over 0 to 63 with repeats; for n = 300 the last point, i
  // = 299, lands at 299 * 64 / 300 = 63. The distinct values identify which points survived
  // thinning.
  for (int32_t i = 0; i < n; ++i) points.emplace_back(i * 64 / n, i / 1000.0);
  return points;
}

// When the host sends more points than the array can hold, points in the middle of a queue are
// left out and counted as coalesced. The final point of a queue matters most, since it decides the
// value the parameter keeps after the block.
TEST_F(ProcessBlockTest, FullChangeArrayThinsIntermediatePointsAndKeepsEveryQueuesLast) {
  build(64);  // the smallest array: 128 entries
  ASSERT_EQ(ctx->paramChanges.size(), 128u);

  // One queue of 130 points: two intermediate points give way, the last
  // one lands.
  Queue p1(1, pointsUpTo(130));
  Changes one({&p1});
  data.inputParameterChanges = &one;
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(ctx->changeCount, 128);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 2);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0);
  EXPECT_EQ(recorder.calls.front().coalesced, 2);  // the processor sees the counters
  // The final point has index 129, hence value 0.129 and offset 129 * 64 / 130 = 63.
  EXPECT_EQ(entriesOf(*ctx, 1).back(), (ParameterChange{1, 0.129, 129 * 64 / 130}));
  EXPECT_EQ(params.GetNormalized(1).first, 0.129);

  // A queue arriving after a long one still has its last point.
  Queue first(1, pointsUpTo(129));
  Queue second(2, {{3, 0.5}, {4, 0.6}});
  Changes two({&first, &second});
  data.inputParameterChanges = &two;
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(params.GetNormalized(1).first, 0.128);
  EXPECT_EQ(params.GetNormalized(2).first, 0.6);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 0);
  // The host sent 129 + 2 = 131 points; each is either stored or counted as coalesced, so the two
  // numbers must add up to that.
  EXPECT_EQ(ctx->changeCount + ctx->CoalescedParameterChanges(), 131);

  // Two long queues share the room evenly, each from its first point to its
  // last, spread over the whole queue.
  Queue a(1, pointsUpTo(300));
  Queue b(3, pointsUpTo(300));
  Changes even({&a, &b});
  data.inputParameterChanges = &even;
  ASSERT_TRUE(run().ok());
  for (uint32_t id : {1u, 3u}) {
    const std::vector<ParameterChange> got = entriesOf(*ctx, id);
    ASSERT_EQ(got.size(), 64u) << id;
    EXPECT_EQ(got.front().Value, 0.0) << id;
    EXPECT_EQ(got.back().Value, 0.299) << id;
    // 64 entries out of 300 points leave 63 steps over 299 indices, about 4.75 each. Neighbours
    // are therefore 4 or 5 points apart, a gap of 0.004 or 0.005, and the bounds admit both but
    // reject bunching.
    for (std::size_t k = 1; k < got.size(); ++k) {
      const double gap = got[k].Value - got[k - 1].Value;
      EXPECT_GT(gap, 0.0035) << id << " entry " << k;
      EXPECT_LT(gap, 0.0055) << id << " entry " << k;
    }
    EXPECT_EQ(params.GetNormalized(id).first, 0.299) << id;
  }

  // A refused last point: the last one the host does answer for stands in.
  Queue refused(2, pointsUpTo(300));
  // The queue double refuses the point with index 299, so the best remaining end point is index
  // 298 with value 0.298.
  refused.refused = {299};
  Changes late({&refused});
  data.inputParameterChanges = &late;
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(entriesOf(*ctx, 2).back().Value, 0.298);
  EXPECT_EQ(params.GetNormalized(2).first, 0.298);
}

// With more queues than entries, not even one point per queue fits. Here 130 queues of two points
// make 260 points: 128 are stored, 128 are coalesced within the queues that got an entry, and the
// 4 points of the last two queues are dropped.
TEST_F(ProcessBlockTest, QueuesBeyondTheChangeArraysLengthAreDropped) {
  build(64);
  std::vector<std::unique_ptr<Queue>> queues;
  std::vector<Queue*> list;
  for (int32_t i = 0; i < 130; ++i) {
    queues.push_back(std::make_unique<Queue>(
        static_cast<uint32_t>(i % 8),
        std::vector<std::pair<int32_t, double>>{{0, 0.1}, {1, (i + 1) / 1000.0}}));
    list.push_back(queues.back().get());
  }
  Changes changes(list);
  data.inputParameterChanges = &changes;
  ASSERT_TRUE(run().ok());
  // One entry per queue for the first 128; the last two queues' points are
  // dropped.
  EXPECT_EQ(ctx->changeCount, 128);
  EXPECT_EQ(ctx->CoalescedParameterChanges(), 128);
  EXPECT_EQ(ctx->DroppedParameterChanges(), 4);
  // Parameter 7 is last set by queue 127, since 127 % 8 = 7, and that queue's second point has the
  // value 128 / 1000.
  EXPECT_EQ(params.GetNormalized(7).first, 0.128);
}

// Two accepted points of parameter 1 and the single point of ID 99 make three stored changes. An
// ID that is not registered is kept in the array but must not reach the hook.
TEST_F(ProcessBlockTest, RefusedPointsNullQueuesAndUnknownIDsAreSkipped) {
  Queue q(1, {{0, 0.1}, {1, 0.2}, {2, 0.3}});
  q.refused = {2};
  Queue unknown(99, {{5, 0.7}});
  Changes changes({nullptr, &q, &unknown});
  data.inputParameterChanges = &changes;
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(ctx->changeCount, 3);
  EXPECT_EQ(params.GetNormalized(1).first, 0.2);
  for (const std::string& line : recorder.log) EXPECT_EQ(line.find("auto 99"), std::string::npos);
}

// Values out of range are clamped before they are stored and reported, so 1.5 becomes 1 and -2
// becomes 0. NaN cannot be clamped: parameter 2 keeps its value and no hook is called for it.
TEST_F(ProcessBlockTest, AutomationHookSeesClampedFiniteValuesOnly) {
  params.Get(1)->SetNormalized(0.3);
  Queue q1(1, {{0, 1.5}});
  Queue q2(2, {{0, std::nan("")}});
  Queue q3(3, {{0, -2.0}});
  Changes changes({&q1, &q2, &q3});
  data.inputParameterChanges = &changes;
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(params.GetNormalized(1).first, 1);
  EXPECT_EQ(params.GetNormalized(2).first, 0);
  EXPECT_EQ(params.GetNormalized(3).first, 0);
  std::vector<std::string> hooks;
  for (const std::string& line : recorder.log) {
    if (line.rfind("auto", 0) == 0) hooks.push_back(line);
  }
  EXPECT_EQ(hooks, (std::vector<std::string>{"auto 1=1.000000", "auto 3=0.000000"}));
}

// The velocity is scaled by 127 and rounded: 0.5 gives 63.5 and so 64, 0.003 gives 0.381 and so 0,
// 0.004 gives 0.508 and so 1. Out-of-range input is clamped, and NaN becomes 0.
TEST(VelocityTest, ConvertsToMIDIRange) {
  const struct {
    float in;
    uint8_t want;
  } cases[] = {{1.0f, 127},
               {0.5f, 64},
               {0.003f, 0},
               {0.004f, 1},
               {2.0f, 127},
               {-1.0f, 0},
               {0.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 127}};
  for (const auto& c : cases) EXPECT_EQ(velocityToMIDI(c.in), c.want) << c.in;
}

// A processor with an event input bus.
class NoteInputTest : public ProcessBlockTest {
 protected:
  // The base constructor has already built a context without an event bus, so the context is built
  // again once the bus is in the configuration.
  NoteInputTest() {
    config.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionInput, 16,
                                                    "Notes In", bus::TypeMain, true));
    build();
  }
};

TEST_F(ProcessBlockTest, WithoutAnEventInputTheHostsEventsAreNeverRead) {
  Events in;
  in.events.push_back(testing::noteOn(5, 1, 60, 0.5f));
  data.inputEvents = &in;
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(in.reads, 0);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_TRUE(recorder.calls[0].events.empty());

  // Nor with an event input the host has switched off.
  config.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionInput, 16,
                                                  "Notes In", bus::TypeMain, true));
  build();
  // Switched after build(), which shows that the active flag is looked up when a block runs and
  // not fixed when the context is created.
  ASSERT_TRUE(config.SetBusActive(bus::MediaTypeEvent, bus::DirectionInput, 0, false).ok());
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(in.reads, 0);
  ASSERT_TRUE(config.SetBusActive(bus::MediaTypeEvent, bus::DirectionInput, 0, true).ok());
  ASSERT_TRUE(run().ok());
  // The count was still 0 after the two earlier runs, so both reads belong to this one.
  EXPECT_EQ(in.reads, 2);
  EXPECT_EQ(recorder.calls.back().events.size(), 1u);
}

TEST_F(NoteInputTest, EventsBeyondTheReservedRoomAreDroppedAndCounted) {
  build(64);  // room for 128 events
  ASSERT_EQ(ctx->eventCapacity, 128u);
  Events in;
  // The pitch doubles as the event's index in the host's list, so pitches 128 and 129 mark the two
  // events that do not fit.
  for (int32_t i = 0; i < 130; ++i)
    in.events.push_back(testing::noteOn(i % 64, 0, static_cast<int16_t>(i), 1.0f));
  data.inputEvents = &in;
  int32_t dropped = -1;
  recorder.onProcess = [&](Context& c) { dropped = c.DroppedEvents(); };
  ASSERT_TRUE(run().ok());
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].events.size(), 128u);
  EXPECT_EQ(dropped, 2);
  // An unchanged capacity shows that the list did not grow, which would have meant allocating
  // memory on the audio thread.
  EXPECT_EQ(ctx->blockEvents.capacity(), 128u);
  EXPECT_EQ(ctx->InputEvents().Capacity(), 128u);
  // The first 128 of the host's list, sorted by offset.
  for (const midi::Event& e : recorder.calls[0].events) EXPECT_LT(e.Data1, 128);
  // The counter describes one block: three events fit, so it has to be 0 again.
  in.events.resize(3);
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(dropped, 0);
}

TEST_F(NoteInputTest, NoteEventsAreConvertedAndOtherEventsDropped) {
  Events in;
  in.events.push_back(testing::noteOn(5, 1, 60, 0.5f));
  // Channel 0x103 keeps 0x03 = 3 and pitch 0x145 keeps 0x45 = 69.
  in.events.push_back(testing::noteOff(2, 0x103, 0x145, 1.0f));  // low 8 bits kept
  vst3::Event data_{};
  data_.type = vst3::Event::kDataEvent;
  vst3::Event poly{};
  poly.type = vst3::Event::kPolyPressureEvent;
  in.events.push_back(data_);
  in.events.push_back(poly);
  in.events.push_back(testing::noteOn(7, 0, 61, 2.0f));
  // Index 4 is the note-on at offset 7 added just above, which the list double then refuses to
  // deliver.
  in.refused = {4};
  in.events.push_back(testing::noteOn(64, 0, 62, 1.0f));  // outside the block
  in.events.push_back(testing::noteOn(-1, 0, 63, 1.0f));  // outside the block
  data.inputEvents = &in;
  ASSERT_TRUE(run().ok());
  ASSERT_EQ(recorder.calls.size(), 1u);
  const auto& got = recorder.calls[0].events;
  ASSERT_EQ(got.size(), 2u);
  // Sorted by offset.
  EXPECT_EQ(got[0].String(), "NoteOff{ch:3, note:69, vel:127, offset:2}");
  EXPECT_EQ(got[1].String(), "NoteOn{ch:1, note:60, vel:64, offset:5}");
}

// With a split at 16, the note at 3 stays in the first sub-block. The note exactly at 16 belongs
// to the second one at offset 0, and the note at 20 becomes 20 - 16 = 4.
TEST_F(NoteInputTest, EventsReachTheSubBlockThatHoldsThemRelativeToItsStart) {
  Events in;
  in.events = {testing::noteOn(20, 0, 60, 1.0f), testing::noteOn(3, 0, 61, 1.0f),
               testing::noteOn(16, 0, 62, 1.0f)};
  data.inputEvents = &in;
  Queue q(1, {{16, 0.5}});
  Changes changes({&q});
  data.inputParameterChanges = &changes;
  ASSERT_TRUE(run().ok());
  ASSERT_EQ(recorder.calls.size(), 2u);
  ASSERT_EQ(recorder.calls[0].events.size(), 1u);
  EXPECT_EQ(recorder.calls[0].events[0].Data1, 61);
  EXPECT_EQ(recorder.calls[0].events[0].Offset, 3);
  ASSERT_EQ(recorder.calls[1].events.size(), 2u);
  EXPECT_EQ(recorder.calls[1].events[0].Data1, 62);
  EXPECT_EQ(recorder.calls[1].events[0].Offset, 0);
  EXPECT_EQ(recorder.calls[1].events[1].Data1, 60);
  EXPECT_EQ(recorder.calls[1].events[1].Offset, 4);
}

// Adds an active event output bus and a host list that collects what is sent. Its note() helper
// fills an event without checking it, so tests can also emit invalid ones.
class NoteOutputTest : public ProcessBlockTest {
 protected:
  NoteOutputTest() {
    config.eventBuses.push_back(bus::Info::WithFlag(bus::MediaTypeEvent, bus::DirectionOutput, 16,
                                                    "Notes Out", bus::TypeMain, true));
    build();
    data.outputEvents = &out;
  }
  static midi::Event note(midi::EventType type, int32_t offset, uint8_t channel, uint8_t pitch,
                          uint8_t velocity) {
    midi::Event e;
    e.Type = type;
    e.Offset = offset;
    e.Channel = channel;
    e.Data1 = pitch;
    e.Data2 = velocity;
    return e;
  }
  Events out;
};

TEST_F(NoteOutputTest, EmittedNotesReachTheHostAtBlockOffsets) {
  Queue q(1, {{16, 0.5}});
  Changes changes({&q});
  data.inputParameterChanges = &changes;
  int call = 0;
  recorder.onProcess = [&](Context& c) {
    // Emitting only in the second sub-block, which starts at sample 16, makes the shift from
    // sub-block to block offsets visible; notes from the first would have a shift of 0.
    if (call++ == 0) return;
    c.OutputEvents().Add(note(midi::EventTypeNoteOn, 3, 2, 60, 100));
    c.OutputEvents().Add(note(midi::EventTypeNoteOff, 5, 15, 127, 0));
    c.OutputEvents().Add(note(midi::EventTypeNoteOn, 4, 16, 60, 100));     // channel 16
    c.OutputEvents().Add(note(midi::EventTypeNoteOn, 4, 0, 128, 100));     // pitch 128
    c.OutputEvents().Add(note(midi::EventTypeNoteOn, 4, 0, 60, 128));      // velocity 128
    c.OutputEvents().Add(note(midi::EventTypeNoteOn, 48, 0, 60, 1));       // past the sub-block
    c.OutputEvents().Add(note(midi::EventTypeNoteOn, -1, 0, 60, 1));       // before it
    c.OutputEvents().Add(note(midi::EventTypeControlChange, 4, 0, 7, 1));  // not a note
  };
  ASSERT_TRUE(run().ok());
  // Only the first two notes are valid. The second sub-block covers 64 - 16 = 48 samples, so
  // offset 48 is already outside it, just as channel 16, pitch 128 and velocity 128 are one past
  // their limits.
  ASSERT_EQ(out.added.size(), 2u);
  const vst3::Event& on = out.added[0];
  EXPECT_EQ(on.type, vst3::Event::kNoteOnEvent);
  EXPECT_EQ(on.busIndex, 0);
  // Offset 3 within the sub-block plus its start at 16.
  EXPECT_EQ(on.sampleOffset, 19);
  EXPECT_EQ(on.noteOn.channel, 2);
  EXPECT_EQ(on.noteOn.pitch, 60);
  EXPECT_FLOAT_EQ(on.noteOn.velocity, 100.0f / 127.0f);
  EXPECT_EQ(on.noteOn.noteId, -1);
  EXPECT_EQ(on.noteOn.length, 0);
  const vst3::Event& off = out.added[1];
  EXPECT_EQ(off.type, vst3::Event::kNoteOffEvent);
  EXPECT_EQ(off.sampleOffset, 21);
  EXPECT_EQ(off.noteOff.channel, 15);
  EXPECT_EQ(off.noteOff.pitch, 127);
  EXPECT_EQ(off.noteOff.velocity, 0);
  EXPECT_EQ(off.noteOff.noteId, -1);
  // The output list is empty after the block, so notes are not sent a second time with the next
  // one.
  EXPECT_EQ(ctx->OutputEvents().Len(), 0u);
}

// The processor emits a note in each run, but there is no host list in the first, an inactive bus
// in the second and no event bus at all in the third. Each of these must discard the note without
// failing.
TEST_F(NoteOutputTest, NothingIsSentWithoutAUsableListOrBus) {
  recorder.onProcess = [&](Context& c) {
    c.OutputEvents().Add(note(midi::EventTypeNoteOn, 0, 0, 60, 100));
  };
  data.outputEvents = nullptr;
  ASSERT_TRUE(run().ok());
  ASSERT_TRUE(config.SetBusActive(bus::MediaTypeEvent, bus::DirectionOutput, 0, false).ok());
  data.outputEvents = &out;
  ASSERT_TRUE(run().ok());
  EXPECT_TRUE(out.added.empty());

  // Without any event output bus.
  config.eventBuses.clear();
  build();
  ASSERT_TRUE(run().ok());
  EXPECT_TRUE(out.added.empty());
}

TEST_F(ProcessBlockTest, TransportIsTranslatedGroupByGroup) {
  using PC = vst3::ProcessContext;
  PC pc{};
  pc.projectTimeSamples = 1000;
  pc.tempo = 120;
  pc.timeSigNumerator = 3;
  pc.timeSigDenominator = 4;
  pc.projectTimeMusic = 8;
  pc.barPositionMusic = 6;
  pc.cycleStartMusic = 4;
  pc.cycleEndMusic = 12;
  pc.continousTimeSamples = 5000;
  pc.samplesToNextClock = 17;
  pc.systemTime = 99;
  data.processContext = &pc;

  // Runs one block with the given state bits and returns the transport the processor saw. The
  // numeric fields stay filled in throughout, so a field that gets through without its flag shows
  // up in the comparison.
  auto seen = [&](uint32_t state) {
    pc.state = state;
    recorder.calls.clear();
    EXPECT_TRUE(run().ok());
    return recorder.calls.at(0).transport;
  };
  TransportInfo none;
  // The project position in samples has no validity flag here and is passed on even with a state
  // of 0.
  none.ProjectTimeSamples = 1000;
  EXPECT_EQ(seen(0), none);

  TransportInfo t = none;
  t.IsPlaying = true;
  t.IsCycling = true;
  t.IsRecording = true;
  EXPECT_EQ(seen(PC::kPlaying | PC::kCycleActive | PC::kRecording), t);

  const struct {
    uint32_t flag;
    std::function<void(TransportInfo&)> set;
  } groups[] = {
      {PC::kTempoValid, [](TransportInfo& x) { x.HasTempo = true, x.Tempo = 120; }},
      {PC::kTimeSigValid,
       [](TransportInfo& x) {
         x.HasTimeSignature = true, x.TimeSigNumerator = 3, x.TimeSigDenominator = 4;
       }},
      {PC::kProjectTimeMusicValid,
       [](TransportInfo& x) { x.HasMusicalTime = true, x.ProjectTimeMusic = 8; }},
      {PC::kBarPositionValid,
       [](TransportInfo& x) { x.HasBarPosition = true, x.BarPositionMusic = 6; }},
      {PC::kCycleValid,
       [](TransportInfo& x) { x.HasCycle = true, x.CycleStartMusic = 4, x.CycleEndMusic = 12; }},
      {PC::kContTimeValid,
       [](TransportInfo& x) { x.HasContinuousTime = true, x.ContinuousTimeSamples = 5000; }},
      {PC::kClockValid, [](TransportInfo& x) { x.SamplesToNextClock = 17; }},
  };
  // Comparing the whole struct checks both directions: the flagged group is filled in, and the
  // other groups keep their defaults.
  for (const auto& g : groups) {
    TransportInfo want = none;
    g.set(want);
    EXPECT_EQ(seen(g.flag), want) << g.flag;
  }

  // A block without a process context clears everything.
  data.processContext = nullptr;
  recorder.calls.clear();
  ASSERT_TRUE(run().ok());
  // The blocks before this one left transport data behind, so the comparison also proves that
  // stale values are cleared.
  EXPECT_EQ(recorder.calls[0].transport, TransportInfo{});
}

// The second sub-block starts 12000 samples in, which is 0.25 seconds at 48000 Hz and half a
// quarter note at 120 BPM. So 48000 becomes 60000, 96000 becomes 108000 and musical time 4 becomes
// 4.5, while bar and cycle positions are not shifted.
TEST_F(ProcessBlockTest, SubBlocksSeeTheTransportShiftedToTheirStartWhilePlaying) {
  build(24000);
  std::vector<float> a(24000), b(24000), c(24000), d(24000);
  // The bus records point at the storage of these two vectors, so the new channel pointers go into
  // the same tables, again two per bus.
  inPtrs = {a.data(), b.data()};
  outPtrs = {c.data(), d.data()};
  data.numSamples = 24000;
  using PC = vst3::ProcessContext;
  PC pc{};
  pc.projectTimeSamples = 48000;
  pc.continousTimeSamples = 96000;
  pc.projectTimeMusic = 4;
  pc.barPositionMusic = 4;
  pc.cycleStartMusic = 1;
  pc.tempo = 120;
  data.processContext = &pc;
  Queue q(1, {{12000, 0.5}});
  Changes changes({&q});
  data.inputParameterChanges = &changes;
  const uint32_t valid = PC::kTempoValid | PC::kProjectTimeMusicValid | PC::kContTimeValid |
                         PC::kBarPositionValid | PC::kCycleValid;

  pc.state = valid | PC::kPlaying;
  ASSERT_TRUE(run().ok());
  ASSERT_EQ(recorder.calls.size(), 2u);
  const TransportInfo& first = recorder.calls[0].transport;
  const TransportInfo& second = recorder.calls[1].transport;
  EXPECT_EQ(first.ProjectTimeSamples, 48000);
  EXPECT_EQ(second.ProjectTimeSamples, 60000);
  EXPECT_EQ(second.ContinuousTimeSamples, 108000);
  EXPECT_DOUBLE_EQ(second.ProjectTimeMusic, 4.5);
  EXPECT_EQ(second.BarPositionMusic, 4);
  EXPECT_EQ(second.CycleStartMusic, 1);
  EXPECT_EQ(ctx->Transport->ProjectTimeSamples, 48000);  // restored after the sub-block

  recorder.calls.clear();
  // Without the playing bit time does not advance, so the second sub-block gets the same position
  // as the first.
  pc.state = valid;  // stopped
  ASSERT_TRUE(run().ok());
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[1].transport.ProjectTimeSamples, 48000);
  EXPECT_EQ(recorder.calls[1].transport.ProjectTimeMusic, 4);
}

// A host bus that does not match the declared layout is not used in part: its view stays in the
// list with no channels, and the other direction is unaffected. The block is still processed at
// its full length and reports no error.
TEST_F(ProcessBlockTest, UnusableHostBusesLeaveTheirViewsWithoutChannels) {
  // Only the second channel is null, yet the whole bus counts as unusable, so the expected input
  // count is 0 and not 1.
  std::vector<float*> oneNull = {inL.data(), nullptr};
  vst3::AudioBusBuffers twoOuts[2] = {outBus, outBus};
  const struct {
    const char* name;
    std::function<void()> setup;
    std::size_t inputs, outputs;
  } cases[] = {
      {"usable buses", [] {}, 2, 2},
      {"channel count differs", [&] { inBus.numChannels = 1; }, 0, 2},
      {"huge channel count", [&] { inBus.numChannels = 1 << 30; }, 0, 2},
      {"negative channel count", [&] { outBus.numChannels = -2; }, 2, 0},
      {"null channel pointer", [&] { inBus.channelBuffers32 = oneNull.data(); }, 0, 2},
      {"null channel table", [&] { outBus.channelBuffers32 = nullptr; }, 2, 0},
      {"no input records", [&] { data.inputs = nullptr; }, 0, 2},
      {"zero input count", [&] { data.numInputs = 0; }, 0, 2},
      {"negative output count", [&] { data.numOutputs = -1; }, 2, 0},
      {"more host buses than declared", [&] { data.outputs = twoOuts, data.numOutputs = 2; }, 2, 2},
      {"inactive input bus",
       [&] { (void)config.SetBusActive(bus::MediaTypeAudio, bus::DirectionInput, 0, false); }, 0,
       2},
  };
  for (const auto& c : cases) {
    // Puts back everything a previous case may have altered, so that each setup changes one thing
    // from a working state.
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inPtrs.data();
    outBus.channelBuffers32 = outPtrs.data();
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.numInputs = data.numOutputs = 1;
    (void)config.SetBusActive(bus::MediaTypeAudio, bus::DirectionInput, 0, true);
    c.setup();
    recorder.calls.clear();
    ASSERT_TRUE(run().ok()) << c.name;
    ASSERT_EQ(recorder.calls.size(), 1u) << c.name;
    const Call& call = recorder.calls[0];
    EXPECT_EQ(call.in.size(), c.inputs) << c.name;
    EXPECT_EQ(call.out.size(), c.outputs) << c.name;
    // One entry with the expected count, even when that count is 0: the bus itself must not
    // vanish, or the processor's bus indices would shift.
    EXPECT_EQ(call.busIn, std::vector<std::size_t>{c.inputs}) << c.name;
    EXPECT_EQ(call.busOut, std::vector<std::size_t>{c.outputs}) << c.name;
    EXPECT_EQ(call.count, 64) << c.name;
  }
}

// A refused block must return its error before the processor is called or an output sample is
// written. The hook fills the outputs with 1, so any call would overwrite the initial 0.5.
TEST_F(ProcessBlockTest, RefusedBlocksTouchNothing) {
  recorder.onProcess = [&](Context& c) {
    for (const Samples& s : c.Output) std::fill(s.begin(), s.end(), 1.0f);
  };
  data.symbolicSampleSize = vst3::kSample64;
  EXPECT_TRUE(run().Is(errSampleSize()));
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = kMaxBlock + 1;
  EXPECT_TRUE(run().Is(errBlockTooLarge()));
  data.numSamples = std::numeric_limits<int32_t>::max();
  EXPECT_TRUE(run().Is(errBlockTooLarge()));
  EXPECT_TRUE(recorder.calls.empty());
  for (float v : outL) ASSERT_EQ(v, 0.5f);

  // The limit itself is allowed: exactly 256 samples are accepted, and the hook reaches the end of
  // the buffers.
  data.numSamples = kMaxBlock;
  ASSERT_TRUE(run().ok());
  for (float v : outL) ASSERT_EQ(v, 1.0f);
}

// Program list double that claims parameter 7 and writes its calls into the recorder's log, so
// that they can be ordered against audio calls and traces. The log pointer must be set before a
// block runs, as it is used without a check.
class FakePrograms : public ProgramHandOver {
 public:
  uint32_t ProgramParameterID() const override { return 7; }
  bool ApplyPending(std::span<const ParameterChange> changes) override {
    // The span only views the caller's entries, so they are copied for inspection after the block.
    pending.assign(changes.begin(), changes.end());
    log->push_back("pending " + std::to_string(changes.size()));
    return false;
  }
  bool ApplyHostSelection(double v) override {
    log->push_back("program " + std::to_string(v));
    return false;
  }
  Error SelectFromController(double) override { return Error(); }

  std::vector<std::string>* log = nullptr;
  std::vector<ParameterChange> pending;
};

// The program list is shown all the changes up front, then gets each selection at its own offset.
// The selection at 8 goes to the list and not through the automation hook. The NaN at 9 is traced
// and still splits the block, giving 8 + 1 + 55 = 64 samples, but it is not passed on as a
// selection.
TEST_F(ProcessBlockTest, ProgramSelectionsGoToTheProgramListAtTheirPosition) {
  FakePrograms programs;
  programs.log = &recorder.log;
  Queue sel(7, {{8, 0.5}, {9, std::nan("")}});
  Queue p1(1, {{8, 0.25}});
  Changes changes({&sel, &p1});
  data.inputParameterChanges = &changes;
  ASSERT_TRUE(run(&programs).ok());
  EXPECT_EQ(recorder.log, (std::vector<std::string>{
                              "pending 3", "audio 8", "trace 7@8", "trace 1@8", "program 0.500000",
                              "auto 1=0.250000", "audio 1", "trace 7@9", "audio 55"}));
  EXPECT_EQ(programs.pending.size(), 3u);
  EXPECT_EQ(params.GetNormalized(7).first, 0);  // never stored as a plain change

  // Called every block, also without changes.
  recorder.log.clear();
  // With no change list from the host the program list is still called, with an empty span.
  data.inputParameterChanges = nullptr;
  ASSERT_TRUE(run(&programs).ok());
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"pending 0", "audio 64"}));
}

}  // namespace
}  // namespace tessel::process
