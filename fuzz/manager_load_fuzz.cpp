// Loads arbitrary bytes as a framework state stream. A load either succeeds,
// or fails leaving every parameter value bit-for-bit as it was (except when
// the only problem is custom data without a loader); values always stay
// finite and in 0..1.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/state/manager.h"

namespace {

using namespace tessel;

param::Registry& Registry() {
  static param::Registry* reg = [] {
    auto* r = new param::Registry();
    (void)r->Add(
        {param::New(0, "Split").Range(20, 20000).Logarithmic(10000).Default(70).TryBuild().param,
         param::New(1, "Order").Range(1, 32).Steps(31).Default(4).TryBuild().param,
         param::Choice(10, "Mode", {{0, "Stereo", {}}, {1, "Mid", {}}}).TryBuild().param,
         param::New(11, "Program").Range(0, 3).Steps(3).TryBuild().param});
    return r;
  }();
  return *reg;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  param::Registry& reg = Registry();
  // Start every run from the same values so that failures are comparable.
  for (auto* p : reg.All()) p->SetNormalized(p->DefaultValue);
  std::vector<uint64_t> before;
  for (auto* p : reg.All()) before.push_back(std::bit_cast<uint64_t>(p->GetNormalized()));

  // The first byte chooses the custom loader: none, one that reads a fixed
  // block like a program bank, or one that reads a little and fails.
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  state::BytesReader in(std::span<const uint8_t>(data + 1, size - 1));
  state::Manager m(&reg);
  if (mode == 1) {
    m.SetCustomLoadFunc([](state::Reader& r) -> Error {
      auto block = state::ReadAll(r, 357);
      if (!block) return block.error();
      if (!block->empty() && block->size() != 356) return Error::New("invalid program bank state");
      return Error();
    });
  } else if (mode == 2) {
    m.SetCustomLoadFunc([](state::Reader& r) -> Error {
      uint8_t head[3];
      if (Error err = state::ReadFull(r, head)) return err;
      return head[0] == 'P' ? Error() : Error::New("bad");
    });
  }
  Error err = m.Load(in);

  const auto all = reg.All();
  for (size_t i = 0; i < all.size(); ++i) {
    const double v = all[i]->GetNormalized();
    Check(std::isfinite(v) && v >= 0 && v <= 1);
    if (err && !Is(err, state::ErrNoCustomLoader())) {
      Check(std::bit_cast<uint64_t>(v) == before[i]);
    }
  }
  Check(!err.Message().empty() || !err);
  return 0;
}
