// The same sound through both doors: the LV2 bundle (through lilv) and the
// VST 3 bundle (through the tools' host layer), fed the same stereo input
// with the same control values, give the same output sample for sample, at
// three rates, four block sizes, in place and out of place. Each case runs
// from a preset (a VST 3 program) and, half-way, one case moves seven
// controls at once (glides, Mode and Split Order cross-fades, the Output
// trim) and another turns Bypass on (LV2: the enable switch off); one runs
// with the Output trim set from the start. Two run with Harmonics at 50 %
// from the start, one of them moving the controls, the other turning Listen
// on half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/instance.h"
#include "host/module.h"
#include "lv2/support/lilv_host.h"

namespace {

// A multiple of every block size, so that the move lands on a block start in
// each run.
constexpr uint32_t kMoveAt = 7 * 4096;
constexpr uint32_t kFrames = 2 * kMoveAt;

struct stereo {
  std::vector<float> l, r;
};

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

// A moved control: its LV2 symbol and port value, and the text the VST 3
// controller parses to the same normalized value (Split Order shows twice
// its plain value).
struct move {
  const char* symbol;
  const char* title;
  float value;
  const char* text;
};

const move kMoves[] = {
    {"split_frequency", "Split Frequency", 120, "120"},
    {"divider", "Divider", 25, "25"},
    {"split_order", "Split Order", 4, "8"},
    {"mode", "Mode", 2, "Light"},
    {"threshold", "Threshold", -30, "-30"},
    {"attack", "Attack", 200, "200"},
    {"output", "Output", -6, "-6"},
};

struct scenario {
  const char* preset;  // program / preset label
  bool moved;
  bool bypassed = false;  // Bypass on (LV2: enabled 0) half-way
  float outputDb = 0;     // Output from the start
  float harmonics = 0;    // Harmonics from the start, in percent
  bool listened = false;  // Listen on half-way
};

const scenario kScenarios[] = {
    {"Default", false},
    {"Crossover Only", false},
    {"Try this", false},
    {"Mid only", false},
    {"Default", true},
    {"Try this", false, true},
    {"Default", false, false, 9.5f},
    {"Default", true, false, 0, 50},
    {"Mid only", false, false, 0, 50, true},
};

class LV2Sameness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto m = quarrion::host::Module::Load(QUARRION_VST3_BUNDLE);
    ASSERT_TRUE(m.has_value()) << m.error().Message();
    module_ = m->release();
    world_ = new lv2host::World();
    ASSERT_NE(world_->Plugin(), nullptr);
    map_ = new lv2host::URIDMap();
    presets_ = world_->Presets(*map_);
  }
  static void TearDownTestSuite() {
    delete world_;
    delete map_;
    delete module_;
  }

  static stereo vst3(double rate, uint32_t block, bool inPlace, const scenario& sc,
                     const stereo& in) {
    stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    auto cls = module_->AudioClass();
    EXPECT_TRUE(cls.has_value());
    auto made = quarrion::host::Instance::Create(*module_, *cls);
    EXPECT_TRUE(made.has_value()) << made.error().Message();
    auto& inst = *made;
    EXPECT_TRUE(inst->SelectProgram(sc.preset).has_value());
    if (sc.harmonics != 0) {
      const quarrion::host::Parameter* p = inst->Find("Harmonics");
      EXPECT_NE(p, nullptr);
      auto n = inst->Parse(*p, std::to_string(sc.harmonics));
      EXPECT_TRUE(n.has_value());
      EXPECT_TRUE(inst->SetNormalized(p->id, *n).has_value());
    }
    if (sc.outputDb != 0) {
      const quarrion::host::Parameter* p = inst->Find("Output");
      EXPECT_NE(p, nullptr);
      auto n = inst->Parse(*p, std::to_string(sc.outputDb));
      EXPECT_TRUE(n.has_value());
      EXPECT_TRUE(inst->SetNormalized(p->id, *n).has_value());
    }
    EXPECT_TRUE(inst->Start(rate, static_cast<int32_t>(block)).has_value());
    if (inPlace) out = in;
    for (uint32_t at = 0; at < kFrames; at += block) {
      if (sc.moved && at == kMoveAt) {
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
      if (sc.listened && at == kMoveAt) {
        const quarrion::host::Parameter* p = inst->Find("Listen");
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
    for (const auto& [symbol, value] : presets_.at(sc.preset))
      controls[static_cast<std::size_t>(world_->PortIndex(symbol))] = value;
    controls[static_cast<std::size_t>(world_->PortIndex("output"))] = sc.outputDb;
    if (sc.harmonics != 0)
      controls[static_cast<std::size_t>(world_->PortIndex("harmonics"))] = sc.harmonics;
    for (uint32_t i = 4; i < controls.size(); ++i) inst->Connect(i, &controls[i]);
    if (inPlace) out = in;
    inst->Activate();
    for (uint32_t at = 0; at < kFrames; at += block) {
      if (sc.moved && at == kMoveAt) {
        for (const move& m : kMoves)
          controls[static_cast<std::size_t>(world_->PortIndex(m.symbol))] = m.value;
      }
      if (sc.bypassed && at == kMoveAt)
        controls[static_cast<std::size_t>(world_->PortIndex("enabled"))] = 0;
      if (sc.listened && at == kMoveAt)
        controls[static_cast<std::size_t>(world_->PortIndex("listen"))] = 1;
      const uint32_t n = std::min(block, kFrames - at);
      const stereo& src = inPlace ? out : in;
      inst->Connect(0, const_cast<float*>(src.l.data() + at));
      inst->Connect(1, const_cast<float*>(src.r.data() + at));
      inst->Connect(2, out.l.data() + at);
      inst->Connect(3, out.r.data() + at);
      inst->Run(n);
    }
    inst->Deactivate();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    return out;
  }

  static quarrion::host::Module* module_;
  static lv2host::World* world_;
  static lv2host::URIDMap* map_;
  static std::map<std::string, std::map<std::string, float>> presets_;
};

quarrion::host::Module* LV2Sameness::module_ = nullptr;
lv2host::World* LV2Sameness::world_ = nullptr;
lv2host::URIDMap* LV2Sameness::map_ = nullptr;
std::map<std::string, std::map<std::string, float>> LV2Sameness::presets_;

// The largest difference between two outputs, over both channels.
double maxDifference(const stereo& a, const stereo& b) {
  double d = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    d = std::max(d, static_cast<double>(std::fabs(a.l[i] - b.l[i])));
    d = std::max(d, static_cast<double>(std::fabs(a.r[i] - b.r[i])));
    if (std::isnan(a.l[i]) != std::isnan(b.l[i])) d = INFINITY;
  }
  return d;
}

TEST_F(LV2Sameness, BothFormatsGiveTheSameSamplesAtEveryRateBlockAndPlacement) {
  const double rates[] = {44100, 48000, 96000};
  const uint32_t blocks[] = {1, 7, 512, 4096};
  std::string table = "rate   block  out-of-place  in-place   (largest |LV2 - VST 3| over " +
                      std::to_string(std::size(kScenarios)) + " cases)\n";
  for (double rate : rates) {
    const stereo in = input(rate);
    for (uint32_t block : blocks) {
      double worst[2] = {0, 0};
      for (int place = 0; place < 2; ++place) {
        for (const scenario& sc : kScenarios) {
          SCOPED_TRACE(std::string(sc.preset) + (sc.moved ? " moved" : "") +
                       (sc.bypassed ? " bypassed" : "") +
                       (sc.outputDb != 0 ? " output " + std::to_string(sc.outputDb) : "") +
                       (sc.harmonics != 0 ? " harmonics " + std::to_string(sc.harmonics) : "") +
                       (sc.listened ? " listened" : "") + " rate " + std::to_string(rate) +
                       " block " + std::to_string(block) + (place ? " in place" : " out of place"));
          const stereo a = lv2(rate, block, place == 1, sc, in);
          const stereo b = vst3(rate, block, place == 1, sc, in);
          // The output is not silence, and not the input either.
          EXPECT_GT(maxDifference(a, in), 1e-3);
          const double d = maxDifference(a, b);
          EXPECT_EQ(d, 0.0);
          worst[place] = std::max(worst[place], d);
        }
      }
      auto cell = [](double d) {
        char c[32];
        std::snprintf(c, sizeof c, "%.3g", d);
        return d == 0 ? std::string("identical") : std::string(c);
      };
      char row[128];
      std::snprintf(row, sizeof row, "%-6.0f %-6u %-13s %s\n", rate, block, cell(worst[0]).c_str(),
                    cell(worst[1]).c_str());
      table += row;
    }
  }
  std::printf("%s", table.c_str());
}

}  // namespace
