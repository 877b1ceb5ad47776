// Hands arbitrary bytes to IComponent::setState through the framework entry
// point, over a host stream whose behaviour the input also picks (failing
// seek or tell, short reads, counts outside the request). The call either
// succeeds or answers kResultFalse; a failure leaves every parameter value
// bit-for-bit as it was unless the only problem was custom data without a
// loader (this processor has one).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/param/builder.h"
#include "framework/plugin/base_processor.h"
#include "framework/plugin/state_processor.h"
#include "framework/state/io.h"
#include "framework/vst3/component.h"
#include "framework/vst3/entry_points.h"
#include "framework/vst3/registry.h"
#include "framework/vst3/wrapper.h"
#include "plugins/bass/quarrion/processor.h"

namespace {

using namespace tessel;

// A processor with a program-bank-like custom block: "PB01" and four
// doubles in 0..1, or nothing.
class FuzzProcessor : public plugin::BaseProcessor, public plugin::StatefulProcessor {
 public:
  FuzzProcessor() {
    (void)params->Add(
        {param::New(0, "Split").Range(20, 20000).Logarithmic(10000).Default(70).TryBuild().param,
         param::New(1, "Order").Range(1, 32).Steps(31).Default(4).TryBuild().param,
         param::Choice(10, "Mode", {{0, "Stereo", {}}, {1, "Mid", {}}}).TryBuild().param,
         param::New(11, "Program").Range(0, 3).Steps(3).TryBuild().param});
  }
  Error SaveCustomState(state::Writer& w) override { return state::WriteAll(w, bank); }
  Error LoadCustomState(state::Reader& r) override {
    auto got = state::ReadAll(r, kBankSize + 1);
    if (!got) return got.error();
    if (got->empty()) return Error();
    if (got->size() != kBankSize || std::memcmp(got->data(), "PB01", 4) != 0) {
      return Error::New("invalid program bank state");
    }
    for (size_t i = 4; i < kBankSize; i += 8) {
      const double v = state::GetLE<double>(got->data() + i);
      if (!(v >= 0 && v <= 1)) return Error::New("invalid program bank state");
    }
    bank = *got;
    return Error();
  }
  static constexpr size_t kBankSize = 4 + 4 * 8;
  std::vector<uint8_t> bank;
};

// The host's stream over the input bytes.
struct FuzzStream {
  vst3::IBStream base{&kVtbl};
  const uint8_t* data;
  int64_t size;
  int64_t pos = 0;
  bool failSeek, failTell, lieCount;
  int32_t maxRead;

  static FuzzStream* self(void* s) { return reinterpret_cast<FuzzStream*>(s); }
  static vst3::tresult qi(void*, const uint8_t*, void** obj) {
    if (obj) *obj = nullptr;
    return vst3::kNoInterface;
  }
  static uint32_t ref(void*) { return 1; }
  static vst3::tresult read(void* s, void* buf, int32_t n, int32_t* got) {
    FuzzStream* f = self(s);
    int64_t k = std::min<int64_t>({n, f->maxRead, std::max<int64_t>(f->size - f->pos, 0)});
    if (k > 0) std::memcpy(buf, f->data + f->pos, static_cast<size_t>(k));
    f->pos += k;
    // A lying host reports more than it delivered (or more than asked).
    *got = static_cast<int32_t>(f->lieCount ? k + 1 : k);
    return vst3::kResultOk;
  }
  static vst3::tresult write(void*, void*, int32_t, int32_t*) { return vst3::kResultFalse; }
  static vst3::tresult seek(void* s, int64_t off, int32_t mode, int64_t* result) {
    FuzzStream* f = self(s);
    if (f->failSeek) return vst3::kNotImplemented;
    const int64_t base = mode == vst3::kIBSeekSet ? 0 : mode == vst3::kIBSeekCur ? f->pos : f->size;
    if (off < -base || off > (int64_t{1} << 40)) return vst3::kInvalidArgument;
    f->pos = base + off;
    if (result) *result = f->pos;
    return vst3::kResultOk;
  }
  static vst3::tresult tell(void* s, int64_t* p) {
    FuzzStream* f = self(s);
    if (f->failTell) return vst3::kResultFalse;
    *p = f->pos;
    return vst3::kResultOk;
  }
  static constexpr vst3::IBStreamVtbl kVtbl = {qi, ref, ref, read, write, seek, tell};
};

// One registered instance around a processor (the factory's way, without
// the binary layer).
struct Instance {
  explicit Instance(std::unique_ptr<plugin::Processor> owned) {
    registry = owned->GetParameters();
    auto impl = std::make_unique<plugin::componentImpl>(std::move(owned));
    plugin::componentImpl* raw = impl.get();
    wrapper = std::make_shared<plugin::componentWrapper>(std::move(impl));
    raw->setWrapper(wrapper.get());
    handle = plugin::registerComponent(wrapper);
  }
  // Unregistered at exit like a released instance (the instance registry
  // abandons, and so leaks, instances left in it).
  ~Instance() { plugin::unregisterComponent(handle); }
  param::Registry* registry;
  std::shared_ptr<plugin::componentWrapper> wrapper;
  plugin::Handle handle;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzProcessor* test = new FuzzProcessor();
  static Instance testInst{std::unique_ptr<plugin::Processor>(test)};
  static Instance plugInst(quarrion::bass::newProcessor());
  if (size < 2) return 0;
  // Byte 1's high bit picks the plug-in's own processor (with its program
  // bank) or the test processor, whose block can be inspected.
  const bool plug = data[1] & 0x80;
  Instance* inst = plug ? &plugInst : &testInst;
  param::Registry& reg = *inst->registry;
  for (auto* p : reg.All()) p->SetNormalized(p->DefaultValue);
  test->bank.clear();
  std::vector<uint64_t> before;
  for (auto* p : reg.All()) before.push_back(std::bit_cast<uint64_t>(p->GetNormalized()));

  // Byte 0 picks the stream's behaviour, byte 1 its start position.
  const uint8_t mode = data[0];
  FuzzStream s;
  s.data = data + 2;
  s.size = static_cast<int64_t>(size - 2);
  s.pos = std::min<int64_t>(data[1] & 0x0F, s.size);
  s.failSeek = mode & 1;
  s.failTell = mode & 2;
  s.lieCount = (mode & 0x1C) == 0x1C;
  s.maxRead = (mode & 4) ? 1 + (mode >> 5) * 7 : INT32_MAX;

  const vst3::tresult r = plugin::FwComponentSetState(inst->handle, &s.base);
  Check(r == vst3::kResultOk || r == vst3::kResultFalse);
  const auto all = reg.All();
  for (size_t i = 0; i < all.size(); ++i) {
    const double v = all[i]->GetNormalized();
    Check(std::isfinite(v) && v >= 0 && v <= 1);
    if (r != vst3::kResultOk) Check(std::bit_cast<uint64_t>(v) == before[i]);
  }
  // The bank itself may have taken a block that was cut after it (the
  // custom loader runs before the skip of its trailing bytes); it only ever
  // holds a block it accepted.
  Check(test->bank.empty() || test->bank.size() == FuzzProcessor::kBankSize);
  return 0;
}
