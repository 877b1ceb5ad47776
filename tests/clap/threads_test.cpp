// The rules of the threads: state saves and loads, value-text conversions
// and value reads on the main thread while the audio thread processes (the
// validator's fuzzer does exactly that), program switches among them; and
// process and flush allocate nothing, whatever their events.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "clap/support/clap_host.h"
#ifdef QUARRION_CLAP_ALLOC
#include "alloc/allocation_counter.h"
#endif

namespace {

using claphost::Event;
using claphost::Host;
using claphost::Plugin;

class ClapThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = claphost::Module::Load(claphost::ModulePath(), &error).release();
    ASSERT_NE(module_, nullptr) << error;
  }
  static void TearDownTestSuite() { delete module_; }
  static claphost::Module* module_;
};

claphost::Module* ClapThreads::module_ = nullptr;

TEST_F(ClapThreads, StateAndTextsOnTheMainThreadWhileTheAudioThreadSwitchesPrograms) {
  Host host;
  auto p = Plugin::Create(*module_, host);
  ASSERT_NE(p, nullptr);
  const clap::id program = p->Info("Program")->param_id;
  const std::vector<clap::param_info> infos = p->Infos();
  ASSERT_TRUE(p->Activate(48000, 1, 256));
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    ASSERT_TRUE(p->StartProcessing());
    std::vector<float> l(256), r(256);
    std::mt19937 rng(1);
    while (!stop.load()) {
      for (uint32_t i = 0; i < 256; ++i) l[i] = r[i] = std::sin(0.05f * (i + blocks.load()));
      std::vector<Event> events;
      // A program switch every few blocks, and a control moved in between.
      if (blocks.load() % 3 == 0)
        events.push_back({clap::kEventParamValue, 17, program, static_cast<double>(rng() % 4)});
      events.push_back({clap::kEventParamValue, 100, 0, 40.0 + rng() % 400});
      const float* in[2] = {l.data(), r.data()};
      float* out[2] = {l.data(), r.data()};
      if (p->Process(in, out, 256, events) == clap::kProcessError) finite = false;
      for (float v : l) finite = finite && std::isfinite(v);
      ++blocks;
    }
    p->StopProcessing();
  });
  int saves = 0, loads = 0;
  std::optional<std::vector<uint8_t>> last;
  while (blocks.load() < 2000) {
    const auto s = p->Save(23);
    ASSERT_TRUE(s.has_value());
    ++saves;
    // Whatever moment a save caught, it loads (into this instance, while
    // processing, and into a fresh one).
    if (last) {
      ASSERT_TRUE(p->Load(*last, 17));
      ++loads;
    }
    last = s;
    for (const clap::param_info& i : infos) {
      double v = 0;
      ASSERT_TRUE(p->Params()->get_value(p->P(), i.param_id, &v));
      const std::string t = p->Text(i.param_id, v);
      EXPECT_TRUE(p->Parse(i.param_id, t).has_value()) << i.name << " '" << t << "'";
    }
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
  Host other;
  auto fresh = Plugin::Create(*module_, other);
  ASSERT_TRUE(fresh->Load(*last));
  EXPECT_EQ(fresh->Save(), last);
  std::printf("%d saves and %d loads over %d blocks on the audio thread\n", saves, loads,
              blocks.load());
  for (const std::string& v : host.Violations()) ADD_FAILURE() << "host call: " << v;
}

#ifdef QUARRION_CLAP_ALLOC
TEST_F(ClapThreads, ProcessAndFlushAllocateNothing) {
  Host host;
  auto p = Plugin::Create(*module_, host);
  ASSERT_NE(p, nullptr);
  const clap::id program = p->Info("Program")->param_id;
  ASSERT_TRUE(p->Activate(48000, 1, 3000));
  ASSERT_TRUE(p->StartProcessing());
  std::vector<float> l(3000), r(3000);
  for (uint32_t i = 0; i < 3000; ++i) l[i] = r[i] = std::sin(0.01f * i);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {l.data(), r.data()};
  // The event lists are the host's: built before counting starts.
  std::vector<std::vector<Event>> events;
  for (int run = 0; run < 40; ++run) {
    std::vector<Event> e;
    e.push_back({clap::kEventParamValue, 0, 1, static_cast<double>(1 + run % 8)});  // Split Order
    e.push_back({clap::kEventParamValue, 500, 10, static_cast<double>(run % 4)});   // Mode
    e.push_back({clap::kEventParamValue, 1000, 0, 40.0 + 10 * run});
    if (run % 5 == 0)
      e.push_back({clap::kEventParamValue, 2000, program, static_cast<double>(run % 4)});
    events.push_back(std::move(e));
  }
  std::vector<std::unique_ptr<claphost::InEvents>> lists;
  for (const auto& e : events) lists.push_back(std::make_unique<claphost::InEvents>(e));
  claphost::OutEvents sink;
  sink.events.reserve(100000);
  sink.sizes.reserve(100000);
  p->Process(in, out, 3000);  // the first block designs the engine
  clap::audio_buffer inBuf{const_cast<float**>(in), nullptr, 2, 0, 0};
  clap::audio_buffer outBuf{out, nullptr, 2, 0, 0};
  clap::process data{};
  data.frames_count = 3000;
  data.audio_inputs = &inBuf;
  data.audio_outputs = &outBuf;
  data.audio_inputs_count = 1;
  data.audio_outputs_count = 1;
  data.out_events = sink.List();
  const auto* params = p->Params();
  alloccount::Reset();
  alloccount::Arm(alloccount::Scope::thisThread);
  for (int run = 0; run < 40; ++run) {
    data.in_events = lists[static_cast<std::size_t>(run)]->List();
    p->P()->process(p->P(), &data);
    params->flush(p->P(), lists[static_cast<std::size_t>(run)]->List(), sink.List());
  }
  alloccount::Disarm();
  EXPECT_EQ(alloccount::Counted(), 0);
  // The switches told the host what they changed.
  EXPECT_FALSE(sink.events.empty());
}
#endif

}  // namespace
