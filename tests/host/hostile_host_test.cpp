// Host objects that get the binary interface wrong, handed to the built
// module: streams with empty table slots, streams that report more than
// they were asked for or fail halfway, parameter-change and event lists with
// empty slots and counts that do not match what they deliver. The module
// must not crash; where it cannot go on it answers kResultFalse and leaves
// its parameters as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "quarrion_instance.h"
#include "support/process_block.h"
#include "vst3/events.h"
#include "vst3/stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stream over bytes whose slots and answers a test picks.
struct HostileStream {
  vst3::IBStream face{&table};
  vst3::IBStreamVtbl table{};
  Bytes bytes;
  int64_t pos = 0;
  int64_t failAt = -1;        // read/write fail once this many bytes have passed
  int32_t extraReported = 0;  // reads claim this many bytes more than asked for

  static HostileStream* of(void* s) { return reinterpret_cast<HostileStream*>(s); }
  static vst3::tresult qi(void*, const uint8_t*, void** obj) {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  static vst3::uint32 ref(void*) { return 1; }
  static vst3::tresult read(void* self, void* buf, int32_t n, int32_t* got) {
    HostileStream* s = of(self);
    if (s->failAt >= 0 && s->pos >= s->failAt) return vst3::kInternalError;
    int64_t k = std::min<int64_t>(n, static_cast<int64_t>(s->bytes.size()) - s->pos);
    if (s->failAt >= 0) k = std::min(k, s->failAt - s->pos);
    k = std::max<int64_t>(k, 0);
    std::memcpy(buf, s->bytes.data() + s->pos, static_cast<size_t>(k));
    s->pos += k;
    if (got) *got = s->extraReported > 0 ? n + s->extraReported : static_cast<int32_t>(k);
    return vst3::kResultOk;
  }
  static vst3::tresult write(void* self, void* buf, int32_t n, int32_t* put) {
    HostileStream* s = of(self);
    if (s->failAt >= 0 && s->pos >= s->failAt) return vst3::kInternalError;
    int64_t k = n;
    if (s->failAt >= 0) k = std::min<int64_t>(k, s->failAt - s->pos);
    auto* p = static_cast<uint8_t*>(buf);
    s->bytes.insert(s->bytes.end(), p, p + k);
    s->pos += k;
    if (put) *put = static_cast<int32_t>(k);
    return vst3::kResultOk;
  }
  static vst3::tresult seek(void* self, int64_t off, int32_t mode, int64_t* result) {
    HostileStream* s = of(self);
    const int64_t base = mode == vst3::kIBSeekSet   ? 0
                         : mode == vst3::kIBSeekCur ? s->pos
                                                    : static_cast<int64_t>(s->bytes.size());
    s->pos = base + off;
    if (result) *result = s->pos;
    return vst3::kResultOk;
  }
  static vst3::tresult tell(void* self, int64_t* p) {
    *p = of(self)->pos;
    return vst3::kResultOk;
  }

  explicit HostileStream(Bytes b = {}) : bytes(std::move(b)) {
    table = {qi, ref, ref, read, write, seek, tell};
  }
};

class HostileHost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plugin.Start(256)); }

  std::vector<double> values() {
    std::vector<double> v;
    for (vst3::ParamID id = 0; id < 12; ++id) v.push_back(plugin.Get(id));
    return v;
  }
  // A saved state whose values all differ from the current ones.
  Bytes otherState() {
    const std::vector<double> now = values();
    for (vst3::ParamID id = 0; id < 11; ++id)
      EXPECT_EQ(plugin.Set(id, now[id] > 0.5 ? 0.1 : 0.9), vst3::kResultOk);
    HostileStream s;
    EXPECT_EQ(plugin.component()->vtbl->getState(plugin.component(), &s.face), vst3::kResultOk);
    for (vst3::ParamID id = 0; id < 11; ++id) EXPECT_EQ(plugin.Set(id, now[id]), vst3::kResultOk);
    return s.bytes;
  }
  vst3::tresult setState(HostileStream& s) {
    return plugin.component()->vtbl->setState(plugin.component(), &s.face);
  }
  vst3::tresult getState(HostileStream& s) {
    return plugin.component()->vtbl->getState(plugin.component(), &s.face);
  }

  quarriontest::Instance plugin;
};

TEST_F(HostileHost, StreamsWithEmptySlotsAreRefusedOrReadWithoutThem) {
  const Bytes saved = otherState();
  const std::vector<double> before = values();
  struct Case {
    const char* name;
    bool read, write, seek, tell;
    bool loads;  // setState can still succeed
    bool saves;  // getState can still succeed
  };
  const Case cases[] = {
      {"no read", false, true, true, true, false, true},
      {"no write", true, false, true, true, true, false},
      {"no seek", true, true, false, true, true, true},
      {"no tell", true, true, true, false, true, true},
      {"nothing", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileStream load(saved);
    if (!c.read) load.table.read = nullptr;
    if (!c.write) load.table.write = nullptr;
    if (!c.seek) load.table.seek = nullptr;
    if (!c.tell) load.table.tell = nullptr;
    HostileStream save;
    save.table = load.table;
    EXPECT_EQ(getState(save), c.saves ? vst3::kResultOk : vst3::kResultFalse);
    EXPECT_EQ(setState(load), c.loads ? vst3::kResultOk : vst3::kResultFalse);
    if (c.loads) {
      EXPECT_NE(values(), before);
      // Put the first values back for the next case.
      for (vst3::ParamID id = 0; id < 12; ++id)
        ASSERT_EQ(plugin.Set(id, before[id]), vst3::kResultOk);
    } else {
      EXPECT_EQ(values(), before);
    }
  }
}

TEST_F(HostileHost, AStreamThatReportsMoreThanItWasAskedForIsRefused) {
  const std::vector<double> before = values();
  for (bool seekable : {true, false}) {
    HostileStream s(otherState());
    s.extraReported = 7;
    if (!seekable) s.table.seek = nullptr;
    EXPECT_EQ(setState(s), vst3::kResultFalse) << seekable;
    EXPECT_EQ(values(), before);
  }
}

TEST_F(HostileHost, AStreamThatFailsHalfwayChangesNothing) {
  const Bytes saved = otherState();
  const std::vector<double> before = values();
  for (int64_t at : {int64_t{0}, int64_t{1}, int64_t{6}, int64_t{14}, int64_t{100},
                     static_cast<int64_t>(saved.size()) - 1}) {
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(testing::Message() << "fails at " << at << (seekable ? " seekable" : ""));
      HostileStream load(saved);
      load.failAt = at;
      if (!seekable) load.table.seek = nullptr;
      EXPECT_EQ(setState(load), vst3::kResultFalse);
      EXPECT_EQ(values(), before);
      HostileStream save;
      save.failAt = at;
      EXPECT_EQ(getState(save), vst3::kResultFalse);
    }
  }
}

// Parameter changes and events whose tables have empty slots, or whose
// counts promise more than their getters deliver.
struct LyingChanges {
  vst3::IParameterChanges face{&table};
  vst3::IParameterChangesVtbl table{};
  vst3::IParamValueQueue queue{&queueTable};
  vst3::IParamValueQueueVtbl queueTable{};
  int32_t claimedQueues = 1;
  int32_t claimedPoints = 3;

  static LyingChanges* of(void* s) { return reinterpret_cast<LyingChanges*>(s); }
  static LyingChanges* ofQueue(void* q) {
    return reinterpret_cast<LyingChanges*>(static_cast<uint8_t*>(q) -
                                           offsetof(LyingChanges, queue));
  }
  static vst3::uint32 ref(void*) { return 1; }
  static int32_t count(void* s) { return of(s)->claimedQueues; }
  // Only the first queue exists.
  static vst3::IParamValueQueue* data(void* s, int32_t i) {
    return i == 0 ? &of(s)->queue : nullptr;
  }
  static vst3::ParamID id(void*) { return 4; }
  static int32_t points(void* q) { return ofQueue(q)->claimedPoints; }
  // Only three points exist.
  static vst3::tresult point(void*, int32_t i, int32_t* off, double* v) {
    if (i < 0 || i >= 3) return vst3::kInvalidArgument;
    *off = 40 * i;
    *v = 0.25 * (i + 1);
    return vst3::kResultOk;
  }
  LyingChanges() {
    table = {nullptr, ref, ref, count, data, nullptr};
    queueTable = {nullptr, ref, ref, id, points, point, nullptr};
  }
};

struct LyingEvents {
  vst3::IEventList face{&table};
  vst3::IEventListVtbl table{};
  int32_t claimed = 1000;
  static vst3::uint32 ref(void*) { return 1; }
  static int32_t count(void* s) { return reinterpret_cast<LyingEvents*>(s)->claimed; }
  static vst3::tresult get(void*, int32_t i, vst3::Event* e) {
    if (i >= 2) return vst3::kResultFalse;
    *e = {};
    e->type = vst3::Event::kNoteOnEvent;
    e->sampleOffset = 5 * i;
    e->noteOn.pitch = 60;
    e->noteOn.velocity = 1;
    return vst3::kResultOk;
  }
  LyingEvents() { table = {nullptr, ref, ref, count, get, nullptr}; }
};

TEST_F(HostileHost, ListsWithEmptySlotsOrLyingCountsStillGiveAudio) {
  testhost::ProcessBlock block(256);
  for (float& x : block.Input(0)) x = 0.5f;
  for (float& x : block.Input(1)) x = -0.5f;
  struct Case {
    const char* name;
    void (*shape)(LyingChanges&, LyingEvents&);
    double wantCompMix;  // parameter 4's value after the block
  };
  const Case cases[] = {
      {"counts beyond what is delivered",
       [](LyingChanges& c, LyingEvents&) {
         c.claimedQueues = 50;
         c.claimedPoints = 100000;
       },
       0.75},
      {"negative counts",
       [](LyingChanges& c, LyingEvents& e) {
         c.claimedQueues = -3;
         e.claimed = -1;
       },
       -1},
      {"no getters",
       [](LyingChanges& c, LyingEvents& e) {
         c.table.getParameterCount = nullptr;
         c.queueTable.getPoint = nullptr;
         e.table.getEvent = nullptr;
         e.table.addEvent = nullptr;
       },
       -1},
      {"no queue getters",
       [](LyingChanges& c, LyingEvents&) {
         c.queueTable.getPointCount = nullptr;
         c.queueTable.getParameterId = nullptr;
       },
       -1},
      {"no tables",
       [](LyingChanges& c, LyingEvents& e) {
         c.face.vtbl = nullptr;
         e.face.vtbl = nullptr;
       },
       -1},
      {"queue without a table", [](LyingChanges& c, LyingEvents&) { c.queue.vtbl = nullptr; }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double before = plugin.Get(4);
    LyingChanges changes;
    LyingEvents events, out;
    c.shape(changes, events);
    block.SetInputChanges(&changes.face);
    block.SetInputEvents(&events.face);
    block.SetOutputEvents(&out.face);
    block.FillOutput(0);
    ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
    for (int ch = 0; ch < 2; ++ch)
      for (float x : block.Output(ch)) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(plugin.Get(4), c.wantCompMix >= 0 ? c.wantCompMix : before);
  }
}

}  // namespace

// Hosts do send broken samples now and then (a denormal flush gone wrong, an
// upstream plug-in blowing up). They must not come out, nor stay in the
// engine's memories. At rates of 100 and 1 Hz (the fuzzer's 1e-300 Hz) the
// cuts are memoryless pass-throughs, through which a NaN once came out. At
// 1e12 Hz (the fuzzer's too) the harmonics generator, starting from rest,
// once took its level below what its reciprocal root takes.
TEST_F(HostileHost, BrokenInputSamplesGiveFiniteOutput) {
  const double settings[][11] = {
      // Stereo at order 1 with the sub-octave off (found by the fuzzer).
      {0.4465, 0, 0, 0, 0.2956, 0.4906, 0.2832, 0.4247, 0.8679, 0.5094, 0},
      // The same split at 20 kHz.
      {1, 0, 0, 0, 0.2956, 0.4906, 0.2832, 0.4247, 0.8679, 0.5094, 0},
      // The default program (Light Mid Only).
      {0.353844, 2.0 / 31, 0.5, 0.5, 40.0 / 61, 0.259467, 0.283162, 0.424749, 0.5, 0.5, 1},
      // Light Mid Only with the other settings of a finding of the fuzzer,
      // which had Harmonics on.
      {0.4843, 0, 0.6101, 0.0503, 0.8197, 0.1004, 0.3333, 0.1635, 0.5, 0.5, 1},
  };
  // Harmonics and Listen, normalized.
  const std::pair<double, double> extras[] = {{0.5, 0}, {1, 0}, {0, 0}, {0, 1}, {0.5, 1}, {1, 1}};
  const float broken[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -3e38f};
  for (double rate : {1e12, 48000.0, 8000.0, 100.0, 1.0}) {
    // A split frequency at or above half the rate passes the bass path
    // straight through its cuts.
    ASSERT_EQ(plugin.SetProcessing(false), vst3::kResultOk);
    ASSERT_EQ(plugin.component()->vtbl->setActive(plugin.component(), 0), vst3::kResultOk);
    vst3::ProcessSetup setup = testhost::MakeSetup(rate, 256);
    ASSERT_EQ(plugin.processor()->vtbl->setupProcessing(plugin.processor(), &setup),
              vst3::kResultOk);
    ASSERT_EQ(plugin.component()->vtbl->setActive(plugin.component(), 1), vst3::kResultOk);
    ASSERT_EQ(plugin.SetProcessing(true), vst3::kResultOk);
    for (const auto& values : settings) {
      // Bypassed, the input itself reaches the output (found by the fuzzer).
      for (double bypass : {0.0, 1.0})
        // The harmonics generator keeps memories of its own, and Listen sends
        // the bass path out alone (a NaN came out with Harmonics on, found by
        // the fuzzer).
        for (const auto& [harmonics, listen] : extras)
          for (float bad : broken) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << values[10] << ", sample "
                                            << bad << ", Harmonics " << harmonics << ", Listen "
                                            << listen << (bypass != 0 ? ", bypassed" : ""));
            for (vst3::ParamID id = 0; id < 11; ++id)
              ASSERT_EQ(plugin.Set(id, values[id]), vst3::kResultOk);
            ASSERT_EQ(plugin.Set(12, bypass), vst3::kResultOk);
            ASSERT_EQ(plugin.Set(14, harmonics), vst3::kResultOk);
            ASSERT_EQ(plugin.Set(15, listen), vst3::kResultOk);
            testhost::ProcessBlock block(128);
            for (int round = 0; round < 20; ++round) {
              for (int ch = 0; ch < 2; ++ch) {
                for (size_t i = 0; i < 128; ++i) {
                  block.Input(ch)[i] = round == 2 && i % 61 == 7 ? bad : 0.5f * std::sin(0.05f * i);
                }
              }
              ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
              for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < 128; ++i)
                  ASSERT_TRUE(std::isfinite(block.Output(ch)[i]))
                      << "block " << round << " sample " << i;
            }
          }
    }
  }
}
