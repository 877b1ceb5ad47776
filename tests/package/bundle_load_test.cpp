// The bundles of a release, installed or unpacked, opened as the tests open
// the built ones: the VST 3 module through the host-level tests' loader, the
// LV2 bundle through the LV2 tests' lilv host, the CLAP module through the
// CLAP tests' host. The driver (package_test.py) names them in
// QUARRION_BUNDLES, separated by ':'.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "quarrion_instance.h"
#include "support/process_block.h"
#ifdef QUARRION_HAVE_LILV_HOST
#include "lv2/support/lilv_host.h"
#endif
#ifdef QUARRION_HAVE_CLAP_HOST
#include "clap/support/clap_host.h"
#endif

namespace {

namespace fs = std::filesystem;

// Picks the paths with the given extension out of the list, in their order: from
// "a/x.vst3:a/x.lv2", ".lv2" gives just "a/x.lv2". A path must be listed without a closing slash,
// since "a/x.lv2/" has an empty extension and is passed over.
std::vector<fs::path> bundles(const std::string& extension) {
  std::vector<fs::path> found;
  const char* list = std::getenv("QUARRION_BUNDLES");
  // An unset variable reads as an empty list.
  std::stringstream in(list != nullptr ? list : "");
  for (std::string item; std::getline(in, item, ':');) {
    if (!item.empty() && fs::path(item).extension() == extension) found.emplace_back(item);
  }
  return found;
}

TEST(ReleaseBundle, Vst3ModuleLoadsAndProcesses) {
  const std::vector<fs::path> vst3 = bundles(".vst3");
  // With nothing to loop over the test would pass without opening a bundle, so an empty list is a
  // failure.
  ASSERT_FALSE(vst3.empty()) << "QUARRION_BUNDLES names no VST 3 bundle";
  for (const fs::path& bundle : vst3) {
    SCOPED_TRACE(bundle.string());
    // The library is named after the bundle: Foo.vst3 must hold Contents/x86_64-linux/Foo.so, so a
    // renamed bundle folder fails the next check.
    const fs::path module = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
    ASSERT_TRUE(fs::is_regular_file(module)) << module;
    quarriontest::Instance plugin(module.string());
    ASSERT_TRUE(plugin.ok());
    ASSERT_TRUE(plugin.Start(512));
    testhost::ProcessBlock block(512);
    block.SetNumSamples(512);
    for (int ch = 0; ch < 2; ++ch) {
      std::span<float> in = block.Input(ch);
      // A 55 Hz period lasts about 873 samples at 48 kHz, so the block holds some 0.59 of one. It
      // is filled once and the phase is not carried on between passes, which is enough for checks
      // on finite output and energy.
      for (std::size_t i = 0; i < in.size(); ++i)
        in[i] =
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 55.0 * double(i) / 48000));
    }
    double energy = 0;
    bool finite = true;
    for (int pass = 0; pass < 8; ++pass) {
      ASSERT_EQ(plugin.Process(block.get()), vst3::kResultOk);
      for (int ch = 0; ch < 2; ++ch) {
        for (float v : block.Output(ch)) {
          // Kept apart from the energy, because an infinite sample would make the sum infinite and
          // still pass the lower bound.
          finite = finite && std::isfinite(v);
          energy += double(v) * v;
        }
      }
    }
    EXPECT_TRUE(finite);
    // The bound only tells sound from near silence: at unity gain one block adds about 56 per
    // channel, so eight passes over two channels would reach about 900.
    EXPECT_GT(energy, 1.0);
  }
}

#ifdef QUARRION_HAVE_CLAP_HOST
// The CLAP module, as a CLAP host loads it.
TEST(ReleaseBundle, ClapModuleLoadsAndProcesses) {
  const std::vector<fs::path> clap = bundles(".clap");
  ASSERT_FALSE(clap.empty()) << "QUARRION_BUNDLES names no CLAP module";
  for (const fs::path& module : clap) {
    SCOPED_TRACE(module.string());
    std::string error;
    auto m = claphost::Module::Load(module.string(), &error);
    ASSERT_NE(m, nullptr) << error;
    claphost::Host host;
    // Declared after the module and the host, so it is destroyed before them.
    auto p = claphost::Plugin::Create(*m, host);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Activate(48000, 1, 512));
    ASSERT_TRUE(p->StartProcessing());
    std::vector<float> l(512), r(512), outL(512), outR(512);
    for (std::size_t i = 0; i < 512; ++i)
      l[i] = r[i] =
          0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 55.0 * double(i) / 48000));
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    double energy = 0;
    bool finite = true;
    for (int pass = 0; pass < 8; ++pass) {
      ASSERT_EQ(p->Process(in, out, 512), clap::kProcessContinue);
      for (const auto* ch : {&outL, &outR}) {
        for (float v : *ch) {
          finite = finite && std::isfinite(v);
          energy += double(v) * v;
        }
      }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0);
  }
}
#endif

#ifdef QUARRION_HAVE_LILV_HOST
// The LV2 bundle through lilv, as the LV2 tests' host opens the built one:
// instantiated with the features a host offers, every port connected, a
// 55 Hz tone run through it.
TEST(ReleaseBundle, Lv2PluginLoadsAndRuns) {
  const std::vector<fs::path> lv2 = bundles(".lv2");
  ASSERT_FALSE(lv2.empty()) << "QUARRION_BUNDLES names no LV2 bundle";
  for (const fs::path& bundle : lv2) {
    SCOPED_TRACE(bundle.string());
    lv2host::World world(bundle.string());
    ASSERT_NE(world.Plugin(), nullptr) << "no " << lv2host::kPluginURI;
    lv2host::URIDMap map;
    lv2host::Log log(map);
    // The block length promised here is the one Run gets below.
    lv2host::Features features(map, &log, 512);
    auto instance = lv2host::Instance::Create(world, 48000, features.get());
    ASSERT_NE(instance, nullptr);

    LilvNode* audio = lilv_new_uri(world.get(), LV2_CORE__AudioPort);
    LilvNode* input = lilv_new_uri(world.get(), LV2_CORE__InputPort);
    std::vector<float> controls = world.Defaults();
    std::vector<std::vector<float>> ins, outs;
    for (uint32_t i = 0; i < world.PortCount(); ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(world.Plugin(), i);
      // Ports that are not audio each use their own slot in controls, which is not resized after
      // this.
      if (!lilv_port_is_a(world.Plugin(), port, audio)) {
        instance->Connect(i, &controls[i]);
        continue;
      }
      auto& buffers = lilv_port_is_a(world.Plugin(), port, input) ? ins : outs;
      buffers.emplace_back(512);
      // Later growth of ins or outs moves the inner vectors but not their samples on the heap, so
      // addresses connected earlier stay good.
      instance->Connect(i, buffers.back().data());
    }
    // Freed before the assertions below, which leave the test when they fail.
    lilv_node_free(audio);
    lilv_node_free(input);
    ASSERT_EQ(ins.size(), 2u);
    ASSERT_EQ(outs.size(), 2u);
    // Filling after connecting works because the ports were given the addresses of these same
    // buffers.
    for (auto& in : ins) {
      for (std::size_t i = 0; i < in.size(); ++i)
        in[i] =
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 55.0 * double(i) / 48000));
    }
    instance->Activate();
    double energy = 0;
    bool finite = true;
    for (int pass = 0; pass < 8; ++pass) {
      instance->Run(512);
      for (const auto& out : outs) {
        for (float v : out) {
          finite = finite && std::isfinite(v);
          energy += double(v) * v;
        }
      }
    }
    // Has to come before the instance is freed at the end of the loop body.
    instance->Deactivate();
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0);
  }
}
#endif

}  // namespace
