// The bridge through the binary interface of a built module, with the host
// played by the test doubles: the echo module (echo/) reports through the
// host's own buffers and event list what its processor saw, so the
// lifecycle failures, sub-blocks, change collection, notes, transport, bad
// process data and the controller can be checked from the host's side.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "echo/echo_ids.h"
#include "quarrion_instance.h"
#include "support/component_handler.h"
#include "support/event_list.h"
#include "support/parameter_changes.h"
#include "support/process_block.h"
#include "support/text.h"

namespace {

using namespace echo;
using quarriontest::Instance;
using testhost::ComponentHandler;
using testhost::EventList;
using testhost::ParameterChanges;
using testhost::ParamPoint;
using testhost::ProcessBlock;
using vst3::kResultFalse;
using vst3::kResultOk;

// Fill value that marks a sample as not written. It has to differ from what the tests expect the
// module to write: block lengths such as 64 or 10 in channel 0, levels from 0 to 1 in channel 1. A
// sub-block of exactly 7 samples could not be told from it.
constexpr float kUntouched = 7.0f;

// Output samples of channel c from `from` to the end of the buffers.
std::vector<float> tail(ProcessBlock& b, int c, int32_t from) {
  // The view from Output() follows numSamples, so the count is raised to the full capacity while
  // the span is taken and then put back. The span keeps its own length, so it stays valid after
  // the restore. `from` must lie between 0 and the capacity.
  const int32_t n = b.data().numSamples;
  b.data().numSamples = b.Capacity();
  std::span<float> all = b.Output(c);
  b.data().numSamples = n;
  return {all.begin() + from, all.end()};
}

// Runs of equal values in channel 0: the sub-block lengths the echo processor wrote.
std::vector<float> runs(std::span<const float> samples) {
  std::vector<float> out;
  // Each value read is also the step to the next run: with cuts at 10 and 40 in 64 samples, index
  // 0 holds 10, index 10 holds 30 and index 40 holds 24, which ends at 64. Just the first sample
  // of each run is looked at.
  for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(samples[i])) {
    out.push_back(samples[i]);
    // A zero would keep the index in place for ever, and a negative value has no usable conversion
    // to an index. The negated comparison stops on NaN as well. The bad value is already in the
    // result, so the caller's comparison fails and shows it.
    if (!(samples[i] >= 1)) break;  // not written by the module
  }
  return out;
}

// Walks one fixed host call sequence per failure mode and compares the whole list of answers, so a
// row also shows which later calls still succeed after a refusal. In the throwing row
// setProcessing and terminate answer 0 because the processor does not throw from those two.
TEST(EchoLifecycle, RefusalsAndExceptionsOfTheProcessorReachTheHostAsTheTableSays) {
  const struct {
    const char* name;
    int fail;
    // initialize, setupProcessing, setActive(1), setProcessing(1), process,
    // setProcessing(0), setActive(0), terminate
    std::vector<vst3::tresult> want;
  } cases[] = {
      {"nothing refused", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"initialize refused", kFailInitialize, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"set active refused", kFailSetActive, {0, 0, 1, 0, 0, 0, 1, 0}},
      {"set processing refused", kFailSetProcessing, {0, 0, 0, 1, 0, 1, 0, 0}},
      {"terminate refused", kFailTerminate, {0, 0, 0, 0, 0, 0, 0, 1}},
      // An exception is logged; only initialize then answers kResultOk, and
      // process always does.
      {"processor throws", kFailThrow, {0, 1, 1, 0, 0, 0, 1, 0}},
  };
  // Every row gets its own instance, since a refused call may leave state behind that would change
  // the answers of the next row.
  for (const auto& c : cases) {
    Instance p;
    ASSERT_TRUE(p.ok());
    // Fail spans 0 to 5 in whole steps, so the normalized value is the mode divided by 5: mode 3
    // is sent as 0.6 and read back as 3. It is set before initialize so that the first call of the
    // sequence already meets it.
    ASSERT_EQ(p.Set(kFail, c.fail / 5.0), kResultOk) << c.name;
    vst3::IComponent* comp = p.component();
    vst3::IAudioProcessor* audio = p.processor();
    vst3::ProcessSetup setup = testhost::MakeSetup(48000, 256);
    ProcessBlock block(64);
    std::vector<vst3::tresult> got;
    // The calls must stay in the order of the columns of `want`. None of them is an assertion, so
    // the sequence runs to its end after a refusal.
    got.push_back(comp->vtbl->initialize(comp, nullptr));
    got.push_back(audio->vtbl->setupProcessing(audio, &setup));
    got.push_back(comp->vtbl->setActive(comp, 1));
    got.push_back(audio->vtbl->setProcessing(audio, 1));
    got.push_back(p.Process(block.get()));
    got.push_back(audio->vtbl->setProcessing(audio, 0));
    got.push_back(comp->vtbl->setActive(comp, 0));
    got.push_back(comp->vtbl->terminate(comp));
    EXPECT_EQ(got, c.want) << c.name;
    if (c.fail == kFailInitialize) {
      // The buses are still answered from the processor but cannot be
      // activated before a successful initialize.
      EXPECT_EQ(comp->vtbl->getBusCount(comp, vst3::kAudio, vst3::kInput), 1);
      EXPECT_EQ(comp->vtbl->activateBus(comp, vst3::kAudio, vst3::kInput, 0, 0), kResultFalse);
    }
  }
}

// The processor raises its counter before it decides whether to refuse, so refused calls count
// too. That makes the counter a record of how often the bridge really passed terminate on.
TEST(EchoLifecycle, RefusedTerminateIsAskedAgainUntilItSucceeds) {
  Instance p;
  ASSERT_TRUE(p.ok());
  vst3::IComponent* comp = p.component();
  // Terminations spans 0 to 100, so the normalized value times 100 is the count; rounding removes
  // the floating-point error.
  auto terminations = [&] { return std::lround(p.Get(kTerminations) * 100); };
  ASSERT_EQ(comp->vtbl->initialize(comp, nullptr), kResultOk);
  ASSERT_EQ(p.Set(kFail, kFailTerminate / 5.0), kResultOk);
  EXPECT_EQ(comp->vtbl->terminate(comp), kResultFalse);
  EXPECT_EQ(comp->vtbl->terminate(comp), kResultFalse);
  EXPECT_EQ(terminations(), 2);
  ASSERT_EQ(p.Set(kFail, 0), kResultOk);
  EXPECT_EQ(comp->vtbl->terminate(comp), kResultOk);
  // This fourth call is answered without reaching the processor: the count below is 3, two
  // refusals and one success.
  EXPECT_EQ(comp->vtbl->terminate(comp), kResultOk);
  EXPECT_EQ(terminations(), 3);
}

// Shared set-up for the processing tests: a started plug-in, one block of host buffers and the
// list that collects outgoing events. A test calls start() first, because process() uses the block
// that start() creates. The block is then reused from call to call, so change lists and output
// samples carry over until they are replaced.
class EchoProcess : public ::testing::Test {
 protected:
  void start(int32_t maxBlock, int32_t capacity) {
    // A failed assertion leaves just this helper, not the test. Callers therefore wrap start() in
    // ASSERT_NO_FATAL_FAILURE, or they would go on with an empty `block`.
    ASSERT_TRUE(plugin.Start(maxBlock));
    block.emplace(capacity);
    block->SetOutputEvents(output.get());
    block->FillOutput(kUntouched);
  }
  vst3::tresult process(int32_t n) {
    // n may be smaller than the capacity given to start(); the samples behind it then keep their
    // old content, which the tests use to detect writes past the end.
    block->SetNumSamples(n);
    return plugin.Process(block->get());
  }
  // Show spans 0 to 2, so selection 1 is sent as 0.5 and selection 2 as 1.
  void show(int what) { ASSERT_EQ(plugin.Set(kShow, what / 2.0), kResultOk); }

  Instance plugin;
  // Optional because the capacity is not known until the test calls start().
  std::optional<ProcessBlock> block;
  EventList output;
};

TEST_F(EchoProcess, BlockIsCutAtEachDistinctOffsetAndEqualOffsetsApplyInHostOrder) {
  ASSERT_NO_FATAL_FAILURE(start(256, 256));
  // Other has no effect on the sound, yet its offset 10 still cuts the block. Together with 40
  // this gives lengths 10, 30 and 24. The two points at 10 share one cut, and the later one, 0.75,
  // must win.
  ParameterChanges changes({{kOther, 10, 0.25}, {kLevel, 40, 0.5}, {kOther, 10, 0.75}});
  block->SetInputChanges(changes.get());
  ASSERT_EQ(process(64), kResultOk);
  EXPECT_EQ(runs(block->Output(0)), (std::vector<float>{10, 30, 24}));
  for (int32_t i = 0; i < 64; ++i) {
    ASSERT_EQ(block->Output(1)[static_cast<std::size_t>(i)], i < 40 ? 0.0f : 0.5f) << i;
  }
  EXPECT_EQ(plugin.Get(kOther), 0.75);
  // Nothing beyond the host's sample count is written.
  EXPECT_EQ(tail(*block, 0, 64), std::vector<float>(192, kUntouched));
  EXPECT_EQ(tail(*block, 1, 64), std::vector<float>(192, kUntouched));

  // Without changes the block is processed whole.
  block->SetInputChanges(nullptr);
  // Sample 0 still holds 10 from the call before, so reading 64 there proves that this call wrote
  // the buffer again.
  ASSERT_EQ(process(64), kResultOk);
  EXPECT_EQ(runs(block->Output(0)), (std::vector<float>{64}));
}

// A change before the block counts as one at sample 0, and one at or past the sample count takes
// effect after the last sample. Neither may cut the block or get lost: the run stays 64 long and
// the parameter ends at 0.5 in each case.
TEST_F(EchoProcess, ChangesOutsideTheBlockApplyBeforeItsFirstOrAfterItsLastSample) {
  ASSERT_NO_FATAL_FAILURE(start(256, 256));
  const struct {
    int32_t offset;
    float seen;  // level during the block
  } cases[] = {{-5, 0.5f}, {0, 0.5f}, {64, 0.0f}, {std::numeric_limits<int32_t>::max(), 0.0f}};
  for (const auto& c : cases) {
    // Puts the level back to 0; otherwise the 0.5 left by the previous case would hide whether
    // this change was applied early or late.
    ASSERT_EQ(plugin.Set(kLevel, 0), kResultOk);
    ParameterChanges changes({{kLevel, c.offset, 0.5}});
    block->SetInputChanges(changes.get());
    ASSERT_EQ(process(64), kResultOk) << c.offset;
    EXPECT_EQ(runs(block->Output(0)), (std::vector<float>{64})) << c.offset;
    EXPECT_EQ(block->Output(1)[0], c.seen) << c.offset;
    EXPECT_EQ(block->Output(1)[63], c.seen) << c.offset;
    EXPECT_EQ(plugin.Get(kLevel), 0.5) << c.offset;
  }
}

TEST_F(EchoProcess, PointsBeyondTheChangeArrayAreThinnedAndEveryQueueEndsOnItsLast) {
  ASSERT_NO_FATAL_FAILURE(start(64, 64));  // the smallest change array: 128 entries
  // 130 points at rising offsets: two intermediate ones give way, and the
  // block ends on the 130th value.
  std::vector<ParamPoint> points;
  // Offsets run from 0 to 43, three points on each but the last, and values from 0.001 to 0.130.
  // Sample 63 lies behind the last offset, so it must show the final value.
  for (int32_t i = 0; i < 130; ++i) points.push_back({kLevel, i / 3, (i + 1) / 1000.0});
  ParameterChanges thinned(points);
  block->SetInputChanges(thinned.get());
  ASSERT_EQ(process(64), kResultOk);
  EXPECT_EQ(plugin.Get(kLevel), 0.130);
  EXPECT_EQ(block->Output(1)[63], static_cast<float>(0.130));

  // A parameter whose queue comes after the array would have filled still
  // lands its last point.
  points.resize(129);
  points.push_back({kOther, 5, 0.9});
  ParameterChanges late(points);
  block->SetInputChanges(late.get());
  ASSERT_EQ(process(64), kResultOk);
  EXPECT_EQ(plugin.Get(kLevel), 0.129);
  EXPECT_EQ(plugin.Get(kOther), 0.9);
}

TEST_F(EchoProcess, NotesReachTheProcessorAndGoBackToTheHost) {
  ASSERT_NO_FATAL_FAILURE(start(256, 256));
  vst3::Event data{}, poly{};
  data.type = vst3::Event::kDataEvent;
  data.sampleOffset = 1;
  poly.type = vst3::Event::kPolyPressureEvent;
  poly.sampleOffset = 2;
  // The list is deliberately not in offset order: the note at 20 comes first but must be returned
  // last. The data and poly pressure events have offsets inside the block, so their absence from
  // the output is due to their type.
  EventList input({
      testhost::NoteOn(20, 1, 60, 0.5f),    // after the cut at 16
      testhost::NoteOn(5, 2, 0x145, 2.0f),  // low 8 bits of the pitch; velocity capped
      testhost::NoteOff(5, 15, 61, 0.004f), data, poly,
      testhost::NoteOn(7, 16, 62, 1.0f),  // channel 16 is never sent back
      testhost::NoteOn(-1, 0, 63, 1.0f),  // outside the block
      testhost::NoteOn(64, 0, 64, 1.0f),  // outside the block
  });
  block->SetInputEvents(input.get());
  ParameterChanges changes({{kOther, 16, 0.5}});
  block->SetInputChanges(changes.get());
  ASSERT_EQ(process(64), kResultOk);

  struct Note {
    uint16_t type;
    int32_t offset;
    int16_t channel, pitch;
    float velocity;
    // Needed to compare the two vectors as a whole. Velocities are compared exactly, which works
    // because the expected values are written as the same fractions of 127.
    bool operator==(const Note&) const = default;
  };
  std::vector<Note> got;
  // The event's type decides which member may be read. An event of an unexpected type would take
  // the note-off branch, but its stored type would still make the comparison fail.
  for (const vst3::Event& e : output.Events()) {
    EXPECT_EQ(e.busIndex, 0);
    if (e.type == vst3::Event::kNoteOnEvent) {
      EXPECT_EQ(e.noteOn.noteId, -1);
      got.push_back({e.type, e.sampleOffset, e.noteOn.channel, e.noteOn.pitch, e.noteOn.velocity});
    } else {
      got.push_back(
          {e.type, e.sampleOffset, e.noteOff.channel, e.noteOff.pitch, e.noteOff.velocity});
    }
  }
  // Sorted by offset within each sub-block, equal offsets in host order.
  const std::vector<Note> want = {
      {vst3::Event::kNoteOnEvent, 5, 2, 0x45, 1.0f},
      {vst3::Event::kNoteOffEvent, 5, 15, 61, 1.0f / 127.0f},
      {vst3::Event::kNoteOnEvent, 20, 1, 60, 64.0f / 127.0f},
  };
  EXPECT_EQ(got, want);
}

// The second sub-block starts 12000 samples in, which is 0.25 seconds at 48000 Hz and half a
// quarter note at 120 BPM. While playing it must see 48000 + 12000 = 60000 samples and 4 + 0.5 =
// 4.5 quarter notes; when stopped, the same position as the first.
TEST_F(EchoProcess, SubBlocksSeeTheTransportShiftedToTheirStartOnlyWhilePlaying) {
  ASSERT_NO_FATAL_FAILURE(start(24000, 24000));
  vst3::ProcessContext pc = ProcessBlock::MakeContext(48000, 120);
  pc.projectTimeSamples = 48000;
  pc.projectTimeMusic = 4;
  // The musical position counts as valid only with this flag set.
  pc.state |= vst3::ProcessContext::kProjectTimeMusicValid;
  ParameterChanges changes({{kOther, 12000, 0.5}});
  block->SetInputChanges(changes.get());
  const struct {
    bool playing;
    int show;
    float first, second;
  } cases[] = {
      {true, kShowProjectSamples, 48000, 60000},
      {true, kShowProjectMusic, 4, 4.5f},
      {false, kShowProjectSamples, 48000, 48000},
      {false, kShowProjectMusic, 4, 4},
  };
  for (const auto& c : cases) {
    show(c.show);
    // Works on a copy, so clearing the playing flag for one case does not reach the cases after
    // it.
    vst3::ProcessContext ctx = pc;
    if (!c.playing) ctx.state &= ~vst3::ProcessContext::kPlaying;
    block->SetContext(ctx);
    ASSERT_EQ(process(24000), kResultOk);
    EXPECT_EQ(runs(block->Output(0)), (std::vector<float>{12000, 12000}));
    EXPECT_EQ(block->Output(1)[0], c.first) << c.playing << c.show;
    EXPECT_EQ(block->Output(1)[12000], c.second) << c.playing << c.show;
  }
}

// Each row damages one aspect of otherwise usable process data. Rows that expect kResultOk without
// written samples show that a bus the bridge cannot use is skipped whole: with one bad channel
// pointer, channel 0 stays untouched too.
TEST_F(EchoProcess, WhateverProcessDataArrivesNothingOutsideTheBuffersIsWritten) {
  ASSERT_NO_FATAL_FAILURE(start(256, 256));
  EventList strayEvents({testhost::NoteOn(-100, 0, 60, 1.0f), testhost::NoteOn(1 << 30, 0, 61, 1)});
  // Offsets far on both sides of the block, and an id, 99, that the module does not have. The row
  // that uses them still expects one uncut run of 64.
  ParameterChanges strayChanges({{kLevel, -1000000, 0.25},
                                 {kOther, std::numeric_limits<int32_t>::max(), 0.5},
                                 {99, -3, 0.5}});
  const struct {
    const char* name;
    std::function<void(vst3::ProcessData&)> spoil;
    vst3::tresult want;
    bool written;  // the first 64 output samples hold the module's values
  } cases[] = {
      {"usable block", [](vst3::ProcessData&) {}, kResultOk, true},
      {"64-bit samples", [](vst3::ProcessData& d) { d.symbolicSampleSize = vst3::kSample64; },
       kResultFalse, false},
      {"negative sample count", [](vst3::ProcessData& d) { d.numSamples = -64; }, kResultOk, false},
      {"larger than the maximum block", [](vst3::ProcessData& d) { d.numSamples = 257; },
       kResultFalse, false},
      {"huge sample count",
       [](vst3::ProcessData& d) { d.numSamples = std::numeric_limits<int32_t>::max(); },
       kResultFalse, false},
      {"mono output bus", [](vst3::ProcessData& d) { d.outputs->numChannels = 1; }, kResultOk,
       false},
      {"huge channel count", [](vst3::ProcessData& d) { d.outputs->numChannels = 1 << 30; },
       kResultOk, false},
      {"negative channel count", [](vst3::ProcessData& d) { d.outputs->numChannels = -2; },
       kResultOk, false},
      {"null channel table", [](vst3::ProcessData& d) { d.outputs->channelBuffers32 = nullptr; },
       kResultOk, false},
      {"one null channel pointer",
       [](vst3::ProcessData& d) { d.outputs->channelBuffers32[1] = nullptr; }, kResultOk, false},
      {"null output records", [](vst3::ProcessData& d) { d.outputs = nullptr; }, kResultOk, false},
      {"negative output count", [](vst3::ProcessData& d) { d.numOutputs = -1; }, kResultOk, false},
      // Only the declared bus is read from the host's records.
      {"more buses than declared", [](vst3::ProcessData& d) { d.numInputs = d.numOutputs = 2; },
       kResultOk, true},
      {"unusable input bus", [](vst3::ProcessData& d) { d.inputs->numChannels = 3; }, kResultOk,
       true},
      {"null input records", [](vst3::ProcessData& d) { d.inputs = nullptr, d.numInputs = 5; },
       kResultOk, true},
      {"events and changes outside the block",
       [&](vst3::ProcessData& d) {
         d.inputEvents = strayEvents.get();
         d.inputParameterChanges = strayChanges.get();
       },
       kResultOk, true},
      {"no transport, no lists",
       [](vst3::ProcessData& d) {
         d.processContext = nullptr, d.inputEvents = nullptr, d.outputEvents = nullptr;
       },
       kResultOk, true},
  };
  for (const auto& c : cases) {
    // A fresh block per row, because the damage includes overwritten pointers and counts.
    ProcessBlock b(256);
    b.FillOutput(kUntouched);
    b.SetNumSamples(64);
    b.SetOutputEvents(output.get());
    output.Clear();
    // Must come after the block is set up, or the setters would undo the damage.
    c.spoil(b.data());
    EXPECT_EQ(plugin.Process(b.get()), c.want) << c.name;
    // Some rows changed the sample count, and Output() depends on it; it has to be 64 again before
    // sample 63 can be read.
    b.SetNumSamples(64);
    EXPECT_EQ(b.Output(0)[0], c.written ? 64.0f : kUntouched) << c.name;
    EXPECT_EQ(b.Output(0)[63], c.written ? 64.0f : kUntouched) << c.name;
    EXPECT_EQ(tail(b, 0, 64), std::vector<float>(192, kUntouched)) << c.name;
    EXPECT_EQ(tail(b, 1, 64), std::vector<float>(192, kUntouched)) << c.name;
    EXPECT_TRUE(output.Events().empty()) << c.name;
  }
  EXPECT_EQ(plugin.Process(nullptr), kResultFalse);

  // Switched off, process answers kResultOk and touches nothing.
  ASSERT_EQ(plugin.SetProcessing(false), kResultOk);
  ProcessBlock off(64);
  off.FillOutput(kUntouched);
  EXPECT_EQ(plugin.Process(off.get()), kResultOk);
  EXPECT_EQ(off.Output(0)[0], kUntouched);
  // The null check also holds while processing is off, unlike the other process call here, which
  // is answered with kResultOk.
  EXPECT_EQ(plugin.Process(nullptr), kResultFalse);
}

// Switches processing on without the Start call that the other processing tests make. Process must
// then answer kResultOk and leave the host's buffers alone.
TEST(EchoProcessBeforeSetup, ProcessingWithoutSetupSeesNoChannels) {
  Instance p;
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p.SetProcessing(true), kResultOk);
  ProcessBlock b(64);
  b.FillOutput(kUntouched);
  EXPECT_EQ(p.Process(b.get()), kResultOk);
  EXPECT_EQ(b.Output(0)[0], kUntouched);
}

// Shared set-up for the controller tests, which work on an instance without calling Start.
class EchoController : public ::testing::Test {
 protected:
  vst3::IEditController* c() { return plugin.controller(); }
  vst3::tresult use(ComponentHandler* h) {
    // Passing null detaches the current handler. The handlers are locals of the tests while the
    // plug-in belongs to the fixture and outlives them, so a test has to detach its handler before
    // it ends.
    return c()->vtbl->setComponentHandler(c(), h != nullptr ? h->get() : nullptr);
  }
  Instance plugin;
};

// A title holds 128 UTF-16 units including the terminator, so 200 characters are cut to 127. The
// other title is 126 units plus a pair; a cut at 127 would keep half of the pair, so it must end
// at 126.
TEST_F(EchoController, ParameterInfoCutsLongTitlesWithoutSplittingPairs) {
  EXPECT_EQ(c()->vtbl->getParameterCount(c()), kParameterCount);
  vst3::ParameterInfo info{};
  // The call takes an index, not an id. The ids can be used here because the module adds its
  // parameters in id order, starting from 0.
  ASSERT_EQ(c()->vtbl->getParameterInfo(c(), kLongTitle, &info), kResultOk);
  EXPECT_EQ(testhost::Utf8(info.title), std::string(127, 'T'));
  EXPECT_EQ(info.title[127], 0);
  ASSERT_EQ(c()->vtbl->getParameterInfo(c(), kPairTitle, &info), kResultOk);
  EXPECT_EQ(testhost::Utf8(info.title), std::string(126, 'a'));
  // `info` is reused, and the title before had a T at this place, so the zero shows that the
  // shorter title was terminated.
  EXPECT_EQ(info.title[126], 0);

  EXPECT_EQ(c()->vtbl->getParameterInfo(c(), kParameterCount, &info), kResultFalse);
  EXPECT_EQ(c()->vtbl->getParameterInfo(c(), -1, &info), kResultFalse);
  EXPECT_EQ(c()->vtbl->getParameterInfo(c(), 0, nullptr), kResultFalse);
  EXPECT_EQ(c()->vtbl->getParamStringByValue(c(), kShow, 0.5, nullptr), kResultOk);
  vst3::String128 text{};
  EXPECT_EQ(c()->vtbl->getParamStringByValue(c(), 99, 0.5, text), kResultFalse);
}

// Finite values are clamped to 0..1. NaN and infinity are also answered with kResultOk but leave
// the stored value as it was.
TEST_F(EchoController, SetParamNormalizedClampsAndIgnoresNonFiniteValues) {
  const struct {
    double in;
    double stored;
  } cases[] = {
      {0.25, 0.25},
      {1.5, 1},
      {-3, 0},
      {std::nan(""), 0.4},
      {std::numeric_limits<double>::infinity(), 0.4},
  };
  for (const auto& cs : cases) {
    // Starts each case from 0.4, a value that no clamping produces, so an ignored input can be
    // told from a clamped one.
    ASSERT_EQ(plugin.Set(kLevel, 0.4), kResultOk);
    EXPECT_EQ(plugin.Set(kLevel, cs.in), kResultOk) << cs.in;
    EXPECT_EQ(plugin.Get(kLevel), cs.stored) << cs.in;
  }
  EXPECT_EQ(plugin.Set(99, 0.5), kResultFalse);
  EXPECT_EQ(plugin.Get(99), 0);
}

TEST_F(EchoController, NotificationsGoToTheCurrentHandlerOnlyAndAreDroppedWithoutOne) {
  auto latencyTo = [&](int samples) { return plugin.Set(kLatency, samples / 1000.0); };
  // Collects the flags of each restartComponent call in order, so a comparison checks the number
  // of notifications as well as their content.
  auto restarts = [](const ComponentHandler& h) {
    std::vector<int32_t> flags;
    for (const auto& call : h.CallsOf(ComponentHandler::Kind::kRestartComponent))
      flags.push_back(call.flags);
    return flags;
  };
  ComponentHandler first, second;
  EXPECT_EQ(latencyTo(10), kResultOk);  // no handler yet: dropped

  ASSERT_EQ(use(&first), kResultOk);
  EXPECT_EQ(first.RefCount(), 2u);
  // Setting Latency makes the processor call its latency notifier, which the bridge turns into
  // restartComponent on the current handler. A single entry below also proves that the change to
  // 10 was not kept and delivered late.
  EXPECT_EQ(latencyTo(20), kResultOk);
  EXPECT_EQ(restarts(first), std::vector<int32_t>{vst3::kLatencyChanged});

  ASSERT_EQ(use(&second), kResultOk);
  // A count of 1 is the test's own reference; the controller holds one more while a handler is
  // set. Swapping must release the old handler and take the new one.
  EXPECT_EQ(first.RefCount(), 1u);
  EXPECT_EQ(second.RefCount(), 2u);
  EXPECT_EQ(latencyTo(30), kResultOk);
  EXPECT_EQ(restarts(first).size(), 1u);
  EXPECT_EQ(restarts(second), std::vector<int32_t>{vst3::kLatencyChanged});

  ASSERT_EQ(use(nullptr), kResultOk);
  EXPECT_EQ(second.RefCount(), 1u);
  EXPECT_EQ(latencyTo(40), kResultOk);
  EXPECT_EQ(restarts(second).size(), 1u);
  // Without a handler the notification is lost, but the value is not: the processor already
  // reports 40.
  EXPECT_EQ(plugin.processor()->vtbl->getLatencySamples(plugin.processor()), 40u);
  EXPECT_FALSE(first.OverReleased());
  EXPECT_FALSE(second.OverReleased());
}

TEST_F(EchoController, HandlerMayCallBackIntoTheModuleFromANotification) {
  // A host that swaps handlers and reads values from inside restartComponent
  // would deadlock on a framework lock held across the call.
  ComponentHandler first, second;
  // Runs inside the notification. Reading 5 here shows that the new latency is stored before the
  // host is told. Setting Level does not notify again, because the processor does so for Latency
  // alone, so the callback does not recurse.
  first.OnCall = [&](const ComponentHandler::Call&) {
    EXPECT_EQ(use(&second), kResultOk);
    EXPECT_EQ(plugin.processor()->vtbl->getLatencySamples(plugin.processor()), 5u);
    EXPECT_EQ(plugin.Set(kLevel, 0.9), kResultOk);
  };
  ASSERT_EQ(use(&first), kResultOk);
  ASSERT_EQ(plugin.Set(kLatency, 5 / 1000.0), kResultOk);
  EXPECT_EQ(first.Count(ComponentHandler::Kind::kRestartComponent), 1u);
  EXPECT_EQ(first.RefCount(), 1u);  // the notification's own reference is gone too
  EXPECT_EQ(second.RefCount(), 2u);
  EXPECT_EQ(plugin.Get(kLevel), 0.9);
  // Releases `second` while it still exists; the plug-in is destroyed after this test's locals.
  ASSERT_EQ(use(nullptr), kResultOk);
}

// The processor maps controller 7 to Level and ignores bus and channel, so the rows that refuse
// controller 7 test checks made before the processor's answer is used.
TEST_F(EchoController, MidiMappingChecksBusChannelAndControllerRanges) {
  testhost::Ref<vst3::IMidiMapping> mapping = testhost::Query<vst3::IMidiMapping>(c());
  ASSERT_TRUE(mapping);
  const struct {
    int32_t bus;
    int16_t channel;
    int16_t controller;
    vst3::tresult want;
  } cases[] = {
      {0, 0, 7, kResultOk},      {0, 15, 7, kResultOk},    {0, 0, 8, kResultFalse},
      {0, 0, 130, kResultFalse}, {0, 16, 7, kResultFalse}, {-1, 0, 7, kResultFalse},
      {1, 0, 7, kResultFalse},   {0, -1, 7, kResultFalse},
  };
  for (const auto& cs : cases) {
    // A start value other than 0 is needed because kLevel is 0: a forgotten write would otherwise
    // look like success. Refused calls must leave it unchanged.
    vst3::ParamID id = 1234;
    EXPECT_EQ(mapping->vtbl->getMidiControllerAssignment(mapping.get(), cs.bus, cs.channel,
                                                         cs.controller, &id),
              cs.want)
        << cs.bus << " " << cs.channel << " " << cs.controller;
    EXPECT_EQ(id, cs.want == kResultOk ? kLevel : 1234u);
  }
  EXPECT_EQ(mapping->vtbl->getMidiControllerAssignment(mapping.get(), 0, 0, 7, nullptr),
            vst3::kInvalidArgument);
}

}  // namespace
