// Memory that runs out inside the built module: the failed allocation
// becomes an exception that the module's own run-time unwinds to the entry
// point's boundary, which answers with an error instead of taking the host
// down.
#include <gtest/gtest.h>

#include <string>

#include "allocation_counter.h"
#include "support/module.h"
#include "support/ref.h"
#include "vst3/component.h"
#include "vst3/factory.h"

namespace {

TEST(OutOfMemory, AFailedAllocationInCreateInstanceIsAnErrorResult) {
  auto loaded = testhost::Module::Load(testhost::BuiltModulePath());
  ASSERT_TRUE(loaded) << loaded.error();
  testhost::Ref<vst3::IPluginFactory> factory = loaded->Factory();
  ASSERT_TRUE(factory);
  vst3::PClassInfo info{};
  ASSERT_EQ(factory->vtbl->getClassInfo(factory.get(), 0, &info), vst3::kResultOk);
  const auto create = [&](void** obj) {
    return factory->vtbl->createInstance(
        factory.get(), reinterpret_cast<const char*>(info.cid.data()),
        reinterpret_cast<const char*>(vst3::IComponent::iid.data()), obj);
  };

  void* obj = reinterpret_cast<void*>(1);
  testing::internal::CaptureStderr();
  alloccount::FailNext(1);
  const vst3::tresult r = create(&obj);
  alloccount::FailNext(0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_NE(log.find("tessel: panic in FwCreateInstance: std::bad_alloc"), std::string::npos)
      << log;

  // Nothing is left half-made: the next instance comes up as usual.
  ASSERT_EQ(create(&obj), vst3::kResultOk);
  auto component = testhost::Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
  EXPECT_EQ(component->vtbl->initialize(component.get(), nullptr), vst3::kResultOk);
  EXPECT_EQ(component->vtbl->terminate(component.get()), vst3::kResultOk);
}

}  // namespace
