// The five state entry points over test processors, with the host's streams
// and component handler played by the test doubles. The instance is built
// and registered the way the factory does it, without the binary layer.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "framework/param/builder.h"
#include "framework/plugin/base_processor.h"
#include "framework/plugin/state_processor.h"
#include "framework/state/manager.h"
#include "framework/vst3/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"
#include "support/component_handler.h"
#include "support/memory_stream.h"

namespace {

using namespace tessel;
using testhost::ComponentHandler;
using testhost::MemoryStream;
using Bytes = std::vector<uint8_t>;

// Three parameters; every traced host call is kept.
class TestProcessor : public plugin::BaseProcessor, public plugin::HostCallObserver {
 public:
  // The normalised defaults are 0.25 for Gain, (2 - 1) / (8 - 1) = 1/7 for Order and 1 for Mix.
  // The controller fallback test expects exactly these, so a changed range or default has to be
  // changed there too.
  TestProcessor() {
    (void)params->Add({param::New(0, "Gain").Default(0.25).TryBuild().param,
                       param::New(1, "Order").Range(1, 8).Steps(7).Default(2).TryBuild().param,
                       param::New(2, "Mix").Range(0, 100).Default(100).TryBuild().param});
  }
  void ObserveHostCall(const plugin::HostCall& call) override {
    // Each entry is the method name, a slash and the call's first integer, for example
    // "IComponent.setState/68". Tests compare these strings literally.
    calls.push_back(std::string(call.Method) + "/" + std::to_string(call.Int[0]));
  }
  std::vector<double> values() const {
    std::vector<double> out;
    for (auto* p : params->All()) out.push_back(p->GetNormalized());
    return out;
  }
  // Sets the parameters by index, in the order they were added. A shorter list leaves the rest as
  // they are; a longer one must not be passed, because the looked-up parameter is used without a
  // check.
  void set(std::vector<double> v) {
    for (size_t i = 0; i < v.size(); ++i)
      params->GetByIndex(static_cast<int32_t>(i))->SetNormalized(v[i]);
  }
  std::vector<std::string> calls;
};

class StatefulTestProcessor : public TestProcessor,
                              public plugin::StatefulProcessor,
                              public plugin::LatencyChangeProcessor {
 public:
  // The custom block: a 4-byte length, then the bytes; a loader that sees
  // anything else (or a 0xFF first byte) refuses it and keeps its block.
  Error SaveCustomState(state::Writer& w) override {
    // The block carries its own length on top of the one the framework stores around it, so {0, 1,
    // 2, 3} becomes eight bytes: 4, 0, 0, 0, 0, 1, 2, 3.
    if (Error err = state::WriteLE<uint32_t>(w, static_cast<uint32_t>(block.size()))) return err;
    return state::WriteAll(w, block);
  }
  Error LoadCustomState(state::Reader& r) override {
    auto n = state::ReadLE<uint32_t>(r);
    if (!n) return n.error();
    // The bytes go into a local buffer first and replace the block only after the last check.
    // Reading straight into the block would leave it damaged when the stream is cut.
    Bytes got(*n);
    if (Error err = state::ReadFull(r, got)) return err;
    if (!got.empty() && got[0] == 0xFF) return Error::New("bad block");
    block = got;
    return Error();
  }
  // The latency follows the block's size.
  int32_t GetLatencySamples() override { return static_cast<int32_t>(block.size()); }
  // The notifier is dropped, so this processor never announces a latency change by itself.
  void SetLatencyChangeNotifier(std::function<void()>) override {}
  Bytes block;
};

class EditorStateProcessor : public TestProcessor, public plugin::EditorStateProvider {
 public:
  // Input is checked before it is stored, so a refused load keeps the previous editor bytes.
  // Refusing empty input gives the tests a way to see a loader's error come back to the host as
  // kResultFalse.
  Error LoadEditorState(state::Reader& r) override {
    auto got = state::ReadAll(r, 1000);
    if (!got) return got.error();
    if (got->empty()) return Error::New("empty editor state");
    editor = *got;
    return Error();
  }
  Error SaveEditorState(state::Writer& w) override { return state::WriteAll(w, editor); }
  Bytes editor = {'e', 'd'};
};

class NoRegistryProcessor : public TestProcessor {
 public:
  // Hides the registry that the base constructor still fills, which takes the state calls down
  // their path for a processor without one.
  param::Registry* GetParameters() override { return nullptr; }
};

// One registered instance, unregistered at the end of the test.
template <class P>
struct Instance {
  Instance() {
    auto owned = std::make_unique<P>();
    // The plain pointers to the processor and the implementation are taken before ownership moves
    // on. They stay usable because the wrapper, held by this object, keeps both alive.
    proc = owned.get();
    auto impl = std::make_unique<plugin::componentImpl>(std::move(owned));
    plugin::componentImpl* raw = impl.get();
    wrapper = std::make_shared<plugin::componentWrapper>(std::move(impl));
    // The back pointer can be set only now: the wrapper takes the implementation in its
    // constructor, so neither can be handed the other before both exist.
    raw->setWrapper(wrapper.get());
    handle = plugin::registerComponent(wrapper);
    wrapper->setComponentHandler(handler.get());
  }
  // The handler is released while the wrapper is still registered and alive, and before the
  // handler member itself goes away.
  ~Instance() {
    wrapper->releaseComponentHandler();
    plugin::unregisterComponent(handle);
  }
  Bytes getState() {
    MemoryStream s;
    // EXPECT is needed here, since a fatal ASSERT returns without a value and does not compile in
    // a function that returns bytes.
    EXPECT_EQ(plugin::FwComponentGetState(handle, s.get()), vst3::kResultOk);
    return s.Bytes();
  }
  vst3::tresult setState(Bytes b, MemoryStream::Options o = {}) {
    MemoryStream s(std::move(b), o);
    return plugin::FwComponentSetState(handle, s.get());
  }
  size_t latencyRestarts() const {
    size_t n = 0;
    for (const auto& c : handler.CallsOf(ComponentHandler::Kind::kRestartComponent)) {
      // The flags are a bit mask, so a restart that reports latency together with other changes
      // counts as well.
      if (c.flags & vst3::kLatencyChanged) ++n;
    }
    return n;
  }
  P* proc;
  // Declared before the wrapper and so destroyed after it: the wrapper never outlives the handler
  // through this object's own reference.
  ComponentHandler handler;
  std::shared_ptr<plugin::componentWrapper> wrapper;
  plugin::Handle handle;
};

TEST(StateEntry, GetThenSetRestoresEveryValueAndTheCustomBlock) {
  Instance<StatefulTestProcessor> inst;
  inst.proc->set({0.1, 3.0 / 7, 1.0 / 3});
  inst.proc->block = {0, 1, 2, 3};
  const Bytes saved = inst.getState();
  // The expected values are read back from the registry instead of repeated as literals, so the
  // comparison is with what was really held at the time of the save.
  const auto values = inst.proc->values();

  inst.proc->set({0.9, 0, 0.5});
  inst.proc->block = {5};
  ASSERT_EQ(inst.setState(saved), vst3::kResultOk);
  for (size_t i = 0; i < values.size(); ++i) {
    // Comparing the bits is stricter than comparing doubles: it tells 0.0 from -0.0 and catches a
    // difference in the last place, as 1.0 / 3 would show after a detour through float or text.
    EXPECT_EQ(std::bit_cast<uint64_t>(inst.proc->values()[i]), std::bit_cast<uint64_t>(values[i]));
  }
  EXPECT_EQ(inst.proc->block, (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(inst.getState(), saved);
}

TEST(StateEntry, SetStateReadsFromTheStreamPositionToItsEnd) {
  Instance<StatefulTestProcessor> inst;
  inst.proc->set({0.75, 1, 0});
  Bytes stream = {'h', 'o', 's', 't'};
  const Bytes saved = inst.getState();
  stream.insert(stream.end(), saved.begin(), saved.end());
  inst.proc->set({0, 0, 1});
  // The stream starts at offset 4, just past the four bytes of "host", so a load that rewound to
  // the start would meet the wrong magic and fail.
  ASSERT_EQ(inst.setState(stream, {.startPosition = 4}), vst3::kResultOk);
  EXPECT_EQ(inst.proc->values(), (std::vector<double>{0.75, 1, 0}));
  // From the start, the host's own header is not a state.
  inst.proc->set({0, 0, 1});
  EXPECT_EQ(inst.setState(stream), vst3::kResultFalse);
  EXPECT_EQ(inst.proc->values(), (std::vector<double>{0, 0, 1}));
}

TEST(StateEntry, StreamThatCannotSeekIsReadInChunks) {
  Instance<StatefulTestProcessor> inst;
  inst.proc->block = Bytes(9000, 1);
  // The 66 bytes are 6 of magic, 4 of version, 4 of record count, 3 records of 12, 4 of marker, 8
  // of custom length and the 4-byte length the block writes itself.
  const Bytes saved = inst.getState();  // 66 + 9000 bytes
  // Emptied so that the 9000 bytes found after the load can only have come from the stream.
  inst.proc->block.clear();
  MemoryStream s(saved, {.failSeek = true});
  ASSERT_EQ(plugin::FwComponentSetState(inst.handle, s.get()), vst3::kResultOk);
  EXPECT_EQ(inst.proc->block, Bytes(9000, 1));
  EXPECT_EQ(s.ReadCalls(), 3);  // 4096 + 4096 + the short rest

  MemoryStream noTell(saved, {.failTell = true, .maxBytesPerRead = 1000});
  inst.proc->block.clear();
  // 1000 bytes is a short chunk: the read stops there and the state is cut.
  EXPECT_EQ(plugin::FwComponentSetState(inst.handle, noTell.get()), vst3::kResultFalse);
  EXPECT_EQ(noTell.ReadCalls(), 1);
  EXPECT_TRUE(inst.proc->block.empty());
}

TEST(StateEntry, WritesThatFailOrFallShortFailGetState) {
  Instance<StatefulTestProcessor> inst;
  // Ten bytes per write is less than the 66 this instance saves, so the first stream accepts a
  // part and the second nothing. Both must count as failure, and the rest is not retried.
  for (MemoryStream::Options o :
       {MemoryStream::Options{.maxBytesPerWrite = 10}, MemoryStream::Options{.failWrite = true}}) {
    MemoryStream s(o);
    EXPECT_EQ(plugin::FwComponentGetState(inst.handle, s.get()), vst3::kResultFalse);
    // Checked before the controller call below, which gets the same stream and could add to its
    // count.
    EXPECT_EQ(s.WriteCalls(), 1);  // one write of the whole state
    EXPECT_EQ(plugin::FwEditControllerGetState(inst.handle, s.get()), vst3::kResultFalse);
  }
  EXPECT_EQ(plugin::FwComponentGetState(inst.handle, nullptr), vst3::kResultFalse);
  EXPECT_EQ(plugin::FwComponentSetState(inst.handle, nullptr), vst3::kResultFalse);
  EXPECT_EQ(plugin::FwEditControllerGetState(inst.handle, nullptr), vst3::kResultFalse);
  EXPECT_EQ(plugin::FwEditControllerSetState(inst.handle, nullptr), vst3::kResultFalse);
  EXPECT_EQ(plugin::FwEditControllerSetComponentState(inst.handle, nullptr), vst3::kResultFalse);
  MemoryStream failing(Bytes(100, 0), {.failRead = true});
  EXPECT_EQ(plugin::FwComponentSetState(inst.handle, failing.get()), vst3::kResultFalse);
}

TEST(StateEntry, RejectedStatesChangeNothing) {
  Instance<StatefulTestProcessor> inst;
  inst.proc->block = {3};
  inst.proc->set({0.5, 0.5, 0.5});
  Bytes good = inst.getState();
  inst.proc->block = {7};
  // The instance now differs from the saved state in its values and its block, so anything taken
  // over from a rejected state would show.
  inst.proc->set({0.2, 0.2, 0.2});
  Bytes badBlock = good;
  badBlock.back() = 0xFF;  // the custom loader refuses it
  // In order: nothing at all, a cut inside the first record (records start at byte 14 and take
  // 12), a custom block one byte short, a block the loader refuses, and the right size with no
  // magic. The refused block is the hard case: its records are valid, yet no value may change.
  const Bytes cases[] = {
      {},
      Bytes(good.begin(), good.begin() + 20),
      Bytes(good.begin(), good.end() - 1),
      badBlock,
      Bytes(good.size(), 0),
  };
  for (const Bytes& b : cases) {
    EXPECT_EQ(inst.setState(b), vst3::kResultFalse) << b.size();
    EXPECT_EQ(inst.proc->values(), (std::vector<double>{0.2, 0.2, 0.2})) << b.size();
    EXPECT_EQ(inst.proc->block, Bytes{7}) << b.size();
  }
  EXPECT_EQ(inst.latencyRestarts(), 0u);
}

TEST(StateEntry, CustomDataWithoutALoaderAppliesValuesButFails) {
  Instance<StatefulTestProcessor> source;
  source.proc->block = {1, 2};
  source.proc->set({1, 1, 1});
  Instance<TestProcessor> plain;
  // The result is a failure although the parameter values are taken over: the block has no one to
  // load it, and the host is told so. This differs from a malformed state, which changes nothing.
  EXPECT_EQ(plain.setState(source.getState()), vst3::kResultFalse);
  EXPECT_EQ(plain.proc->values(), (std::vector<double>{1, 1, 1}));
}

TEST(StateEntry, ControllerFallsBackToTheComponentState) {
  Instance<StatefulTestProcessor> inst;
  inst.proc->block = {4, 4};
  MemoryStream c, e;
  ASSERT_EQ(plugin::FwComponentGetState(inst.handle, c.get()), vst3::kResultOk);
  ASSERT_EQ(plugin::FwEditControllerGetState(inst.handle, e.get()), vst3::kResultOk);
  EXPECT_EQ(c.Bytes(), e.Bytes());

  inst.proc->set({0, 0, 0});
  // Drops the calls traced while saving, so the log below holds only what the two loads cause.
  inst.proc->calls.clear();
  // Each load needs its own stream, since reading moves the position to the end.
  MemoryStream in1(c.Bytes()), in2(c.Bytes());
  ASSERT_EQ(plugin::FwEditControllerSetComponentState(inst.handle, in1.get()), vst3::kResultOk);
  ASSERT_EQ(plugin::FwEditControllerSetState(inst.handle, in2.get()), vst3::kResultOk);
  const std::string n = std::to_string(c.Bytes().size());
  // Each controller call is traced first with 0, then the component load it hands over to with the
  // byte count. With a two-byte block that is 66 + 2 = 68, so the second entry reads
  // "IComponent.setState/68".
  const std::vector<std::string> want = {"IEditController.setComponentState/0",
                                         "IComponent.setState/" + n, "IEditController.setState/0",
                                         "IComponent.setState/" + n};
  std::vector<std::string> seen;
  for (const auto& call : inst.proc->calls) {
    // Other traced calls are skipped, so the test fixes the order of these two interfaces' calls
    // and nothing else.
    if (call.starts_with("IEditController.") || call.starts_with("IComponent.")) {
      seen.push_back(call);
    }
  }
  EXPECT_EQ(seen, want);
  EXPECT_EQ(inst.proc->values(), (std::vector<double>{0.25, 1.0 / 7, 1}));
}

TEST(StateEntry, EditorStateProviderOwnsTheControllerState) {
  Instance<EditorStateProcessor> inst;
  MemoryStream out;
  ASSERT_EQ(plugin::FwEditControllerGetState(inst.handle, out.get()), vst3::kResultOk);
  EXPECT_EQ(out.Bytes(), (Bytes{'e', 'd'}));
  inst.proc->set({1, 1, 1});
  // Three records and no custom block make 14 + 36 + 4 = 54 bytes, well under the 1000 the editor
  // loader passes as its limit.
  const Bytes component = inst.getState();
  MemoryStream in(component);
  ASSERT_EQ(plugin::FwEditControllerSetState(inst.handle, in.get()), vst3::kResultOk);
  EXPECT_EQ(inst.proc->editor, component);  // handed over as bytes, not loaded as state
  MemoryStream empty;
  EXPECT_EQ(plugin::FwEditControllerSetState(inst.handle, empty.get()), vst3::kResultFalse);
  EXPECT_EQ(plugin::FwEditControllerGetState(inst.handle, nullptr), vst3::kResultFalse);
}

TEST(StateEntry, MissingRegistryOrInstanceFails) {
  Instance<NoRegistryProcessor> inst;
  MemoryStream s;
  EXPECT_EQ(plugin::FwComponentGetState(inst.handle, s.get()), vst3::kResultFalse);
  // The missing registry is noticed before the stream is touched, so the host is not left with
  // half a state.
  EXPECT_EQ(s.WriteCalls(), 0);
  auto* impl = inst.wrapper->impl();
  // The entry points return only a result code, so the messages are checked on the implementation
  // itself.
  EXPECT_EQ(impl->GetState().error().Message(),
            "get component state: processor has no parameter registry");
  EXPECT_EQ(impl->SetState({}).Message(),
            "set component state: processor has no parameter registry");

  MemoryStream any(Bytes(18, 0));
  // Neither 0 nor 987654 is the handle of a registered instance, and an unknown handle has to give
  // an ordinary failure.
  EXPECT_EQ(plugin::FwComponentSetState(0, any.get()), vst3::kResultFalse);
  EXPECT_EQ(plugin::FwComponentGetState(987654, any.get()), vst3::kResultFalse);
}

TEST(StateEntry, ComponentErrorsNameTheStep) {
  Instance<TestProcessor> inst;
  // The data ends right after the version, a little-endian 9. Getting the version error, and not
  // one about missing data, shows that the version is judged before the record count is read.
  const Bytes bad = {'T', 'E', 'S', 'S', 'E', 'L', 9, 0, 0, 0};
  EXPECT_EQ(inst.wrapper->impl()->SetState(bad).Message(),
            "set component state: unsupported state version: 9 (supported: 1..2)");
  // The step's prefix must wrap the cause and not replace it, so that callers can still test for
  // the kind of error.
  EXPECT_TRUE(Is(inst.wrapper->impl()->SetState(bad), state::ErrUnsupportedVersion()));
}

}  // namespace
