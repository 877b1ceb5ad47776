// The bundles of a release, installed or unpacked, opened as the host-level
// tests open the built module. The driver (package_test.py) names them in
// QUARRION_BUNDLES, separated by ':'.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<lv2/core/lv2.h>)
#include <lv2/core/lv2.h>
#define QUARRION_HAVE_LV2 1
#endif

#include "quarrion_instance.h"
#include "support/process_block.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> bundles(const std::string& extension) {
  std::vector<fs::path> found;
  const char* list = std::getenv("QUARRION_BUNDLES");
  std::stringstream in(list != nullptr ? list : "");
  for (std::string item; std::getline(in, item, ':');) {
    if (!item.empty() && fs::path(item).extension() == extension) found.emplace_back(item);
  }
  return found;
}

TEST(ReleaseBundle, Vst3ModuleLoadsAndProcesses) {
  const std::vector<fs::path> vst3 = bundles(".vst3");
  ASSERT_FALSE(vst3.empty()) << "QUARRION_BUNDLES names no VST 3 bundle";
  for (const fs::path& bundle : vst3) {
    SCOPED_TRACE(bundle.string());
    const fs::path module = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
    ASSERT_TRUE(fs::is_regular_file(module)) << module;
    quarriontest::Instance plugin(module.string());
    ASSERT_TRUE(plugin.ok());
    ASSERT_TRUE(plugin.Start(512));
    testhost::ProcessBlock block(512);
    block.SetNumSamples(512);
    for (int ch = 0; ch < 2; ++ch) {
      std::span<float> in = block.Input(ch);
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
          finite = finite && std::isfinite(v);
          energy += double(v) * v;
        }
      }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 1.0);
  }
}

#ifdef QUARRION_HAVE_LV2
// Every plug-in the LV2 module describes is one its manifest names.
TEST(ReleaseBundle, Lv2ModuleLoadsAndDescribesItsPlugins) {
  const std::vector<fs::path> lv2 = bundles(".lv2");
  if (lv2.empty()) GTEST_SKIP() << "the release has no LV2 bundle";
  for (const fs::path& bundle : lv2) {
    SCOPED_TRACE(bundle.string());
    std::ifstream manifestFile(bundle / "manifest.ttl");
    ASSERT_TRUE(manifestFile) << "no manifest.ttl";
    const std::string manifest((std::istreambuf_iterator<char>(manifestFile)),
                               std::istreambuf_iterator<char>());
    int described = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(bundle)) {
      if (e.path().extension() != ".so") continue;
      void* handle = dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(handle, nullptr) << dlerror();
      auto descriptor = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
      if (descriptor != nullptr) {
        for (uint32_t i = 0; const LV2_Descriptor* d = descriptor(i); ++i) {
          ASSERT_NE(d->URI, nullptr);
          EXPECT_NE(manifest.find(d->URI), std::string::npos) << d->URI;
          ++described;
        }
      }
      dlclose(handle);
    }
    EXPECT_GT(described, 0);
  }
}
#endif

}  // namespace
