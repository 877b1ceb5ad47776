// The same sound through all three doors: the CLAP module (through the
// tests' own host), the VST 3 bundle (through the tools' host layer) and the
// LV2 bundle (through lilv), fed the same stereo input with the same control
// values, give the same output sample for sample, at three rates, four block
// sizes, in place and out of place. Each case runs from a factory program
// and, half-way, one case moves six controls at once (glides, Mode and Split
// Order cross-fades) and another turns Bypass on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "clap/support/clap_host.h"
#include "host/instance.h"
#include "host/module.h"
#include "lv2/support/lilv_host.h"

namespace {

// A multiple of every block size, so that the move lands on a block start in
// each run.
constexpr uint32_t kMoveAt = 7 * 4096;
// With kMoveAt at 28672 a run is 57344 frames, which divides evenly by 1, 7, 512 and 4096, so its
// last block is as long as the others. A new block size has to divide 28672 as well, or no block
// starts at the move and the loops skip it.
constexpr uint32_t kFrames = 2 * kMoveAt;

struct stereo {
  std::vector<float> l, r;
};

// The generator starts from the same seed and its 32-bit arithmetic wraps, so a given rate gets
// the same samples on every run. The top 24 bits give a fraction from 0 up to 1, which becomes
// noise from -0.025 to just under 0.025. It is added on the left and subtracted on the right, and
// the tones differ too, so swapped or merged channels would show.
stereo input(double rate) {
  stereo s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < kFrames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.05;
    const double t = i / rate;
    s.l[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 55 * t) +
                                0.2 * std::sin(2 * M_PI * 180 * t) + noise);
    s.r[i] = static_cast<float>(0.45 * std::sin(2 * M_PI * 61 * t + 1) +
                                0.15 * std::sin(2 * M_PI * 2500 * t) - noise);
  }
  return s;
}

// A moved control: its LV2 symbol, its title, its plain value (an LV2 port
// value and a CLAP parameter value alike), and the text the VST 3 controller
// parses to the same normalized value (Split Order shows twice its plain
// value).
struct move {
  const char* symbol;
  const char* title;
  float value;
  const char* text;
};

// Each row must mean the same setting in all three runs: clap() finds the control by title and
// sends value, lv2() finds it by symbol and writes value, and vst3() finds it by title and parses
// text. Changing one column alone makes the outputs differ.
const move kMoves[] = {
    {"split_frequency", "Split Frequency", 120, "120"},
    {"divider", "Divider", 25, "25"},
    {"split_order", "Split Order", 4, "8"},
    {"mode", "Mode", 2, "Light"},
    {"threshold", "Threshold", -30, "-30"},
    {"attack", "Attack", 200, "200"},
};

struct scenario {
  const char* program;
  bool moved;
  bool bypassed = false;  // Bypass on half-way
};

// The first four rows leave their program untouched, the fifth adds kMoves and the last turns
// Bypass on. The names must exist in every format: clap() parses them, vst3() selects by them and
// lv2() uses them as keys into presets_, where a missing name throws.
const scenario kScenarios[] = {
    {"Default", false},  {"Crossover Only", false}, {"Try this", false},
    {"Mid only", false}, {"Default", true},         {"Try this", false, true},
};

class ClapSameness : public ::testing::Test {
 protected:
  // Loaded once for the suite. The plain static pointers own what they point to until
  // TearDownTestSuite deletes it. map_ has to exist before the presets are read, and lv2() passes
  // the same map to its log and features.
  static void SetUpTestSuite() {
    std::string error;
    clap_ = claphost::Module::Load(claphost::ModulePath(), &error).release();
    ASSERT_NE(clap_, nullptr) << error;
    auto m = quarrion::host::Module::Load(QUARRION_VST3_BUNDLE);
    ASSERT_TRUE(m.has_value()) << m.error().Message();
    vst3_ = m->release();
    world_ = new lv2host::World();
    ASSERT_NE(world_->Plugin(), nullptr);
    map_ = new lv2host::URIDMap();
    presets_ = world_->Presets(*map_);
  }
  static void TearDownTestSuite() {
    delete world_;
    delete map_;
    delete vst3_;
    delete clap_;
  }

  // Renders the whole input through a new plug-in instance, so nothing carries over from the case
  // before. The program is set before activation, and the half-way changes go in as events with
  // the block that starts at kMoveAt.
  static stereo clap(double rate, uint32_t block, bool inPlace, const scenario& sc,
                     const stereo& in) {
    stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    claphost::Host host;
    auto p = claphost::Plugin::Create(*clap_, host);
    EXPECT_NE(p, nullptr);
    const std::optional<clap::param_info> program = p->Info("Program");
    EXPECT_TRUE(program.has_value());
    const clap::id programID = program->param_id;
    const std::optional<double> index = p->Parse(programID, sc.program);
    EXPECT_TRUE(index.has_value()) << sc.program;
    p->Flush({{clap::kEventParamValue, 0, programID, *index}});
    std::vector<claphost::Event> moves;
    for (const move& m : kMoves)
      moves.push_back({clap::kEventParamValue, 0, p->Info(m.title)->param_id, m.value});
    const clap::id bypass = p->Info("Bypass")->param_id;
    EXPECT_TRUE(p->Activate(rate, 1, block));
    EXPECT_TRUE(p->StartProcessing());
    // In place, out starts as a copy of the input and each block is overwritten where it was read.
    // Blocks do not overlap, so the samples still ahead are untouched input.
    if (inPlace) out = in;
    for (uint32_t at = 0; at < kFrames; at += block) {
      std::vector<claphost::Event> events;
      if (sc.moved && at == kMoveAt) events = moves;
      if (sc.bypassed && at == kMoveAt) events.push_back({clap::kEventParamValue, 0, bypass, 1});
      const uint32_t n = std::min(block, kFrames - at);
      const stereo& src = inPlace ? out : in;
      const float* s[2] = {src.l.data() + at, src.r.data() + at};
      float* d[2] = {out.l.data() + at, out.r.data() + at};
      EXPECT_EQ(p->Process(s, d, n, events), clap::kProcessContinue);
    }
    EXPECT_TRUE(host.Violations().empty());
    return out;
  }

  static stereo vst3(double rate, uint32_t block, bool inPlace, const scenario& sc,
                     const stereo& in) {
    stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    auto cls = vst3_->AudioClass();
    EXPECT_TRUE(cls.has_value());
    auto made = quarrion::host::Instance::Create(*vst3_, *cls);
    EXPECT_TRUE(made.has_value()) << made.error().Message();
    auto& inst = *made;
    EXPECT_TRUE(inst->SelectProgram(sc.program).has_value());
    EXPECT_TRUE(inst->Start(rate, static_cast<int32_t>(block)).has_value());
    if (inPlace) out = in;
    for (uint32_t at = 0; at < kFrames; at += block) {
      if (sc.moved && at == kMoveAt) {
        // This side takes normalized values, so each text goes through the plug-in's own parser
        // first. The changes are made before the Process call for the block at kMoveAt, the block
        // with which clap() sends its events.
        for (const move& m : kMoves) {
          const quarrion::host::Parameter* p = inst->Find(m.title);
          EXPECT_NE(p, nullptr) << m.title;
          auto n = inst->Parse(*p, m.text);
          EXPECT_TRUE(n.has_value()) << m.title;
          EXPECT_TRUE(inst->SetNormalized(p->id, *n).has_value());
        }
      }
      if (sc.bypassed && at == kMoveAt) {
        const quarrion::host::Parameter* p = inst->Find("Bypass");
        EXPECT_NE(p, nullptr);
        EXPECT_TRUE(inst->SetNormalized(p->id, 1).has_value());
      }
      const uint32_t n = std::min(block, kFrames - at);
      const float* src[2] = {(inPlace ? out : in).l.data() + at,
                             (inPlace ? out : in).r.data() + at};
      float* dst[2] = {out.l.data() + at, out.r.data() + at};
      EXPECT_TRUE(inst->Process(src, dst, static_cast<int32_t>(n), nullptr).has_value());
    }
    inst->Stop();
    return out;
  }

  static stereo lv2(double rate, uint32_t block, bool inPlace, const scenario& sc,
                    const stereo& in) {
    stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    lv2host::Log log(*map_);
    lv2host::Features features(*map_, &log, static_cast<int32_t>(block));
    auto inst = lv2host::Instance::Create(*world_, rate, features.get());
    EXPECT_NE(inst, nullptr);
    std::vector<float> controls = world_->Defaults();
    // The preset is laid over the defaults, so a port it does not list keeps its default value.
    for (const auto& [symbol, value] : presets_.at(sc.program))
      controls[static_cast<std::size_t>(world_->PortIndex(symbol))] = value;
    // Control ports start at 4, after two audio inputs and two outputs. The instance is given the
    // addresses once, so controls must not be resized from here on, and a later change is a plain
    // write into the vector.
    for (uint32_t i = 4; i < controls.size(); ++i) inst->Connect(i, &controls[i]);
    if (inPlace) out = in;
    inst->Activate();
    for (uint32_t at = 0; at < kFrames; at += block) {
      if (sc.moved && at == kMoveAt) {
        for (const move& m : kMoves)
          controls[static_cast<std::size_t>(world_->PortIndex(m.symbol))] = m.value;
      }
      // The LV2 port says enabled where the other two formats say Bypass, so the sense is
      // reversed: 0 here matches 1 there.
      if (sc.bypassed && at == kMoveAt)
        controls[static_cast<std::size_t>(world_->PortIndex("enabled"))] = 0;
      const uint32_t n = std::min(block, kFrames - at);
      const stereo& src = inPlace ? out : in;
      inst->Connect(0, const_cast<float*>(src.l.data() + at));
      inst->Connect(1, const_cast<float*>(src.r.data() + at));
      inst->Connect(2, out.l.data() + at);
      inst->Connect(3, out.r.data() + at);
      inst->Run(n);
    }
    inst->Deactivate();
    return out;
  }

  static claphost::Module* clap_;
  static quarrion::host::Module* vst3_;
  static lv2host::World* world_;
  static lv2host::URIDMap* map_;
  static std::map<std::string, std::map<std::string, float>> presets_;
};

claphost::Module* ClapSameness::clap_ = nullptr;
quarrion::host::Module* ClapSameness::vst3_ = nullptr;
lv2host::World* ClapSameness::world_ = nullptr;
lv2host::URIDMap* ClapSameness::map_ = nullptr;
std::map<std::string, std::map<std::string, float>> ClapSameness::presets_;

// The largest difference between two outputs, over both channels.
double maxDifference(const stereo& a, const stereo& b) {
  double d = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    d = std::max(d, static_cast<double>(std::fabs(a.l[i] - b.l[i])));
    d = std::max(d, static_cast<double>(std::fabs(a.r[i] - b.r[i])));
    // std::max(d, NaN) returns d, so a NaN on one side only would otherwise pass as no difference.
    // Once d is INFINITY no later sample lowers it. A NaN at the same place in both outputs counts
    // as equal.
    if (std::isnan(a.l[i]) != std::isnan(b.l[i]) || std::isnan(a.r[i]) != std::isnan(b.r[i]))
      d = INFINITY;
  }
  return d;
}

TEST_F(ClapSameness, AllThreeFormatsGiveTheSameSamplesAtEveryRateBlockAndPlacement) {
  const double rates[] = {44100, 48000, 96000};
  const uint32_t blocks[] = {1, 7, 512, 4096};
  std::string table = "rate   block  |CLAP-VST3| out/in place   |CLAP-LV2| out/in place   (over " +
                      std::to_string(std::size(kScenarios)) + " cases each)\n";
  // Only an exact zero prints as identical; 0.0000123 prints as 1.23e-05.
  auto cell = [](double d) {
    char c[32];
    std::snprintf(c, sizeof c, "%.3g", d);
    return d == 0 ? std::string("identical") : std::string(c);
  };
  for (double rate : rates) {
    const stereo in = input(rate);
    for (uint32_t block : blocks) {
      double worst[2][2] = {{0, 0}, {0, 0}};  // [vst3, lv2][place]
      for (int place = 0; place < 2; ++place) {
        for (const scenario& sc : kScenarios) {
          SCOPED_TRACE(std::string(sc.program) + (sc.moved ? " moved" : "") +
                       (sc.bypassed ? " bypassed" : "") + " rate " + std::to_string(rate) +
                       " block " + std::to_string(block) + (place ? " in place" : " out of place"));
          const stereo c = clap(rate, block, place == 1, sc, in);
          const stereo v = vst3(rate, block, place == 1, sc, in);
          const stereo l = lv2(rate, block, place == 1, sc, in);
          // The output is not silence, and not the input either.
          EXPECT_GT(maxDifference(c, in), 1e-3);
          // Both are measured against the CLAP output, so a zero for each means VST 3 and LV2
          // agree with each other as well. The checks are not fatal: the remaining cases still run
          // and the table is still printed.
          const double dv = maxDifference(c, v), dl = maxDifference(c, l);
          EXPECT_EQ(dv, 0.0);
          EXPECT_EQ(dl, 0.0);
          worst[0][place] = std::max(worst[0][place], dv);
          worst[1][place] = std::max(worst[1][place], dl);
        }
      }
      char row[160];
      std::snprintf(row, sizeof row, "%-6.0f %-6u %-11s %-15s %-11s %s\n", rate, block,
                    cell(worst[0][0]).c_str(), cell(worst[0][1]).c_str(), cell(worst[1][0]).c_str(),
                    cell(worst[1][1]).c_str());
      table += row;
    }
  }
  std::printf("%s", table.c_str());
}

}  // namespace
