// Component and controller state through the built module, as a host drives
// it: dlopen, the factory, the instance's interface tables and host streams.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

#include "support/memory_stream.h"
#include "support/module.h"
#include "support/ref.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/factory.h"

namespace {

using testhost::MemoryStream;
using testhost::Ref;
using Bytes = std::vector<uint8_t>;

class StateHost : public ::testing::Test {
 protected:
  // The module keeps some process-wide records (the instance registry)
  // until exit on purpose; pinning it in memory keeps the leak checker from
  // reporting them once dlclose has unmapped the module's data.
  static void SetUpTestSuite() {
    // Runs once, before the first test. The returned handle is not kept, because RTLD_NODELETE
    // holds the mapping whatever is closed later.
    dlopen(testhost::BuiltModulePath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }

  // Goes through a host's steps in their order: load, enter, factory, create, query the
  // controller, initialize. A failed ASSERT stops here and skips the test body, but TearDown still
  // runs.
  void SetUp() override {
    auto loaded = testhost::Module::Load(testhost::BuiltModulePath());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    module.emplace(std::move(*loaded));
    ASSERT_TRUE(module->Enter());
    factory = module->Factory();
    ASSERT_TRUE(factory);
    vst3::PClassInfo info{};
    ASSERT_EQ(factory->vtbl->getClassInfo(factory.get(), 0, &info), vst3::kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(factory->vtbl->createInstance(
                  factory.get(), reinterpret_cast<const char*>(info.cid.data()),
                  reinterpret_cast<const char*>(vst3::IComponent::iid.data()), &obj),
              vst3::kResultOk);
    // createInstance returns a reference that already belongs to the caller, so it is adopted;
    // adding another would leak the instance.
    component = Ref<vst3::IComponent>::Adopt(static_cast<vst3::IComponent*>(obj));
    controller = testhost::Query<vst3::IEditController>(component.get());
    ASSERT_TRUE(controller);
    ASSERT_EQ(component->vtbl->initialize(component.get(), nullptr), vst3::kResultOk);
  }
  void TearDown() override {
    // The component is null when SetUp stopped early. Terminate needs a live instance, so it comes
    // before the references are dropped.
    if (component) component->vtbl->terminate(component.get());
    controller.Reset();
    component.Reset();
    factory.Reset();
  }

  Bytes getState() {
    MemoryStream s;
    EXPECT_EQ(component->vtbl->getState(component.get(), s.get()), vst3::kResultOk);
    return s.Bytes();
  }
  vst3::tresult setState(MemoryStream& s) {
    return component->vtbl->setState(component.get(), s.get());
  }
  // The saved state with other values for every record (exact binary
  // fractions) and a changed last value of the custom block when there is
  // one; `customAt` receives the custom marker's offset.
  static Bytes withOtherValues(const Bytes& saved, size_t* customAt = nullptr) {
    int32_t count = 0;
    // The count follows the 6 bytes of magic and 4 of version. It is copied out because offset 10
    // is not aligned for an int32_t.
    std::memcpy(&count, saved.data() + 10, 4);
    EXPECT_GE(count, 0);
    EXPECT_GE(saved.size(), 18 + 12 * static_cast<size_t>(count));
    Bytes changed = saved;
    for (int32_t i = 0; i < count; ++i) {
      // Runs from 0.03125 for i = 0 to 0.96875 for i = 15 and then repeats. The values stay inside
      // 0..1 and are exact in binary, so a round trip can be compared byte for byte.
      const double v = (i % 16 + 0.5) / 16;
      // The value sits 4 bytes into its 12-byte record; the bytes before it stay as saved, so the
      // record still names the same parameter.
      std::memcpy(changed.data() + 14 + 12 * i + 4, &v, 8);
    }
    const size_t at = 14 + 12 * static_cast<size_t>(count);
    // A zero marker means no custom block. Otherwise the block starts 12 bytes on, after the
    // marker and its 8-byte length, and must have room for the double that is overwritten.
    if (changed[at] != 0 && changed.size() >= at + 12 + 8) {
      const double v = 0.125;
      std::memcpy(changed.data() + changed.size() - 8, &v, 8);
    }
    if (customAt) *customAt = at;
    return changed;
  }

  // Declared first and so destroyed last: the interface references below need the module's code to
  // be released.
  std::optional<testhost::Module> module;
  Ref<vst3::IPluginFactory> factory;
  Ref<vst3::IComponent> component;
  Ref<vst3::IEditController> controller;
};

TEST_F(StateHost, SavedStateLoadsBackAndSavesTheSameBytes) {
  const Bytes saved = getState();
  ASSERT_GE(saved.size(), 18u);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 10),
            (Bytes{'T', 'E', 'S', 'S', 'E', 'L', 2, 0, 0, 0}));
  MemoryStream in(saved);
  EXPECT_EQ(setState(in), vst3::kResultOk);
  EXPECT_EQ(getState(), saved);
}

TEST_F(StateHost, EveryValueAndTheCustomBlockRoundTripBitExactly) {
  const Bytes saved = getState();
  const Bytes changed = withOtherValues(saved);
  // Without a real difference the round trip would pass even if setState did nothing.
  ASSERT_NE(changed, saved);
  MemoryStream in(changed);
  ASSERT_EQ(setState(in), vst3::kResultOk);
  EXPECT_EQ(getState(), changed);
  MemoryStream back(saved);
  ASSERT_EQ(setState(back), vst3::kResultOk);
  EXPECT_EQ(getState(), saved);
}

TEST_F(StateHost, SetStateReadsFromTheStreamPosition) {
  Bytes stream = {'a', 'b', 'c'};
  const Bytes saved = getState();
  stream.insert(stream.end(), saved.begin(), saved.end());
  MemoryStream positioned(stream, {.startPosition = 3});
  EXPECT_EQ(setState(positioned), vst3::kResultOk);
  MemoryStream fromStart(stream);
  EXPECT_EQ(setState(fromStart), vst3::kResultFalse);
}

TEST_F(StateHost, StreamThatCannotSeekIsReadInChunksOf4096) {
  Bytes stream = getState();
  // The load must succeed although the state is followed by filler, and the reads still go on to
  // the end of the stream: 9000 - 2 * 4096 leaves 808 bytes for the third.
  stream.resize(9000, 0xEE);  // bytes after a complete state are ignored
  MemoryStream s(stream, {.failSeek = true});
  EXPECT_EQ(setState(s), vst3::kResultOk);
  EXPECT_EQ(s.ReadCalls(), 3);  // 4096, 4096, then a short read ends it
  EXPECT_EQ(s.Position(), 9000);
}

TEST_F(StateHost, ShortOrFailingWritesFailGetState) {
  for (MemoryStream::Options o :
       {MemoryStream::Options{.maxBytesPerWrite = 5}, MemoryStream::Options{.failWrite = true}}) {
    // Separate streams, so the write count of the first shows the component's call alone.
    MemoryStream c(o), e(o);
    EXPECT_EQ(component->vtbl->getState(component.get(), c.get()), vst3::kResultFalse);
    EXPECT_EQ(controller->vtbl->getState(controller.get(), e.get()), vst3::kResultFalse);
    EXPECT_EQ(c.WriteCalls(), 1);
  }
  EXPECT_EQ(component->vtbl->getState(component.get(), nullptr), vst3::kResultFalse);
}

TEST_F(StateHost, ControllerStateIsTheComponentState) {
  MemoryStream c, e;
  ASSERT_EQ(component->vtbl->getState(component.get(), c.get()), vst3::kResultOk);
  ASSERT_EQ(controller->vtbl->getState(controller.get(), e.get()), vst3::kResultOk);
  EXPECT_EQ(c.Bytes(), e.Bytes());
  MemoryStream in1(c.Bytes()), in2(c.Bytes());
  EXPECT_EQ(controller->vtbl->setComponentState(controller.get(), in1.get()), vst3::kResultOk);
  EXPECT_EQ(controller->vtbl->setState(controller.get(), in2.get()), vst3::kResultOk);
}

TEST_F(StateHost, RejectedStatesChangeNoValueAndNoProgram) {
  const Bytes saved = getState();
  // Each case carries values (and a bank) other than the instance's, so a
  // partly applied load would show in the next save.
  size_t customAt = 0;
  const Bytes changed = withOtherValues(saved, &customAt);
  ASSERT_GT(changed.size(), customAt + 12);  // the plug-in writes a custom block
  // Overwrites bytes of a valid changed state in place, so each such case is wrong in one field
  // and has its usual size.
  auto edited = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = changed;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Bytes nanInBank = changed;
  // Takes the place of the 0.125 that withOtherValues put at the end, so everything before the
  // last value is valid and the load is refused only at the very end.
  std::memcpy(nanInBank.data() + nanInBank.size() - 8, &nan, 8);
  // The counts are little-endian: four 0xFF bytes are -1, and FF FF FF 7F is 2147483647, where 12
  // bytes per record no longer fits in 32 bits. The custom length 1, 0, 0, 4 is 67108865, one more
  // than 64 MiB. The case without a marker ends exactly where the marker would begin.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", Bytes(100, 0xFF)},
      {"reordered magic", edited(0, {'S', 'S', 'E', 'T'})},
      {"version 0", edited(6, {0})},
      {"version 3", edited(6, {3})},
      {"negative count", edited(10, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"count past the records", edited(10, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"no marker", Bytes(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(customAt))},
      {"custom length over the limit", edited(customAt + 4, {1, 0, 0, 4, 0, 0, 0, 0})},
      {"custom block cut", Bytes(changed.begin(), changed.end() - 1)},
      {"NaN in the bank", nanInBank},
  };
  for (const auto& c : cases) {
    MemoryStream s(c.bytes);
    EXPECT_EQ(setState(s), vst3::kResultFalse) << c.name;
    MemoryStream e(c.bytes);
    EXPECT_EQ(controller->vtbl->setComponentState(controller.get(), e.get()), vst3::kResultFalse)
        << c.name;
    // One save after both attempts covers the component's and the controller's way in. It compares
    // all bytes, so values, program and custom block are checked together.
    EXPECT_EQ(getState(), saved) << c.name;
  }
  EXPECT_EQ(component->vtbl->setState(component.get(), nullptr), vst3::kResultFalse);
  EXPECT_EQ(getState(), saved);
}

}  // namespace
