// A project moved between formats keeps its settings: the CLAP module saves
// byte for byte the VST 3 component's state for every factory program, and
// each loads what the other saved.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "clap/support/clap_host.h"
#include "support/memory_stream.h"
#include "support/module.h"
#include "support/ref.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testhost::Ref;

// Each test gets a new VST 3 component and a new CLAP plug-in side by side. The CLAP module is
// loaded once for the suite, the VST 3 module again for each test.
class StateAcrossFormats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Kept mapped past dlclose, as the VST 3 host tests do.
    dlopen(testhost::BuiltModulePath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    std::string error;
    clap_ = claphost::Module::Load(claphost::ModulePath(), &error).release();
    ASSERT_NE(clap_, nullptr) << error;
  }
  static void TearDownTestSuite() { delete clap_; }

  void SetUp() override {
    auto loaded = testhost::Module::Load(testhost::BuiltModulePath());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    module_.emplace(std::move(*loaded));
    ASSERT_TRUE(module_->Enter());
    factory_ = module_->Factory();
    vst3::PClassInfo info{};
    ASSERT_EQ(factory_->vtbl->getClassInfo(factory_.get(), 0, &info), vst3::kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(factory_->vtbl->createInstance(
                  factory_.get(), reinterpret_cast<const char*>(info.cid.data()),
                  reinterpret_cast<const char*>(vst3::IComponent::iid.data()), &obj),
              vst3::kResultOk);
    component_ = Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
    // The controller is another interface of the component object, not a second object, so one
    // initialize and one terminate serve both.
    controller_ = testhost::Query<vst3::IEditController>(component_.get());
    ASSERT_TRUE(controller_);
    ASSERT_EQ(component_->vtbl->initialize(component_.get(), nullptr), vst3::kResultOk);
    plugin_ = claphost::Plugin::Create(*clap_, host_);
    ASSERT_NE(plugin_, nullptr);
  }
  // The CLAP plug-in goes first so that host calls made while it is destroyed are still checked.
  // The component is terminated before its references are dropped. This also runs after a SetUp
  // that stopped early, hence the test for a null component.
  void TearDown() override {
    plugin_.reset();
    EXPECT_TRUE(host_.Violations().empty());
    if (component_) component_->vtbl->terminate(component_.get());
    controller_.Reset();
    component_.Reset();
    factory_.Reset();
  }

  Bytes vst3State() {
    testhost::MemoryStream s;
    EXPECT_EQ(component_->vtbl->getState(component_.get(), s.get()), vst3::kResultOk);
    return s.Bytes();
  }
  bool vst3Load(const Bytes& b) {
    testhost::MemoryStream s(b);
    return component_->vtbl->setState(component_.get(), s.get()) == vst3::kResultOk;
  }

  static claphost::Module* clap_;
  // Declared before the references into it, so the module is destroyed after them; host_ likewise
  // outlives plugin_.
  std::optional<testhost::Module> module_;
  Ref<vst3::IPluginFactory> factory_;
  Ref<vst3::IComponent> component_;
  Ref<vst3::IEditController> controller_;
  claphost::Host host_;
  std::unique_ptr<claphost::Plugin> plugin_;
};

claphost::Module* StateAcrossFormats::clap_ = nullptr;

TEST_F(StateAcrossFormats, EveryFactoryProgramSavesTheSameBytes) {
  const std::optional<clap::param_info> program = plugin_->Info("Program");
  ASSERT_TRUE(program.has_value());
  // Save returns an optional, and an empty one never equals the bytes, so a failed save fails here
  // too.
  EXPECT_EQ(plugin_->Save(), vst3State()) << "fresh instances";
  const int count = static_cast<int>(program->max_value) + 1;
  // The VST 3 side takes the program normalized and the CLAP side takes it plain: with four
  // programs, 2 is sent as 2/3 to one and as 2 to the other. Both use the same parameter id. The
  // order makes each step a real change and reaches program 0 from another program, not from a
  // fresh instance.
  for (int i : {2, 1, 3, 0}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(controller_->vtbl->setParamNormalized(controller_.get(), program->param_id,
                                                    static_cast<double>(i) / (count - 1)),
              vst3::kResultOk);
    plugin_->Flush({{clap::kEventParamValue, 0, program->param_id, static_cast<double>(i)}});
    const auto c = plugin_->Save();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, vst3State());
  }
}

TEST_F(StateAcrossFormats, EachLoadsWhatTheOtherSaved) {
  std::mt19937 rng(31);
  std::vector<claphost::Event> events;
  for (const clap::param_info& i : plugin_->Infos()) {
    double v = std::uniform_real_distribution<double>(i.min_value, i.max_value)(rng);
    // A stepped parameter holds whole numbers, so a draw of 1.6 is sent as 2. The fixed seed keeps
    // the settings the same on each run.
    if (i.flags & clap::kParamIsStepped) v = std::round(v);
    events.push_back({clap::kEventParamValue, 0, i.param_id, v});
  }
  plugin_->Flush(events);
  const auto fromClap = plugin_->Save();
  ASSERT_TRUE(fromClap.has_value());
  ASSERT_TRUE(vst3Load(*fromClap));
  EXPECT_EQ(vst3State(), *fromClap);
  for (const clap::param_info& i : plugin_->Infos()) {
    // The VST 3 controller shares the component's values.
    const double n = controller_->vtbl->getParamNormalized(controller_.get(), i.param_id);
    // Equal bytes alone would not show that the values were understood alike, so each parameter is
    // also compared in plain units, under the id both formats share.
    const double plain =
        controller_->vtbl->normalizedParamToPlain(controller_.get(), i.param_id, n);
    EXPECT_DOUBLE_EQ(plain, plugin_->Value(i.param_id)) << i.name;
  }

  // And back: a fresh CLAP instance loads the VST 3 bytes.
  claphost::Host other;
  auto fresh = claphost::Plugin::Create(*clap_, other);
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->Load(vst3State()));
  // fromClap is known to hold a value by now, so two failed saves cannot pass as equal.
  EXPECT_EQ(fresh->Save(), fromClap);
}

}  // namespace
