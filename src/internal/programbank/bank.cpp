/*
 * Keeps a table of normalized control values, one row per program, and moves values between it and
 * the live controls when the program changes. The constructor and Load fill a whole table, while
 * Select writes one row of the current table in place. Select raises the table's revision before
 * and after writing, which lets Save detect a copy taken halfway.
 */
#include "internal/programbank/bank.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace quarrion::programbank {

using tessel::Error;
using tessel::param::Parameter;

const Error& ErrInvalidState() {
  // Allocated once and never freed, so the reference stays valid while other statics are destroyed
  // at exit.
  static const Error& e = *new Error(Error::Sentinel("invalid program bank state"));
  return e;
}

namespace {

// The program a selector names: its plain value truncated toward zero.
int32_t programOf(const Parameter& selector) {
  const double p = std::trunc(selector.GetPlain());
  // Negated so that NaN, which fails both comparisons, gives -1 too. Select then stores no row but
  // still loads the new one.
  if (!(p >= std::numeric_limits<int32_t>::min() && p <= std::numeric_limits<int32_t>::max())) {
    return -1;
  }
  return static_cast<int32_t>(p);
}

}  // namespace

Bank::Bank(std::vector<Parameter*> controls, int32_t count, const DefaultValueFunc& defaultValue)
    : controls(std::move(controls)),
      count(count > 0 ? count : 0),
      slots(
          std::make_unique<slotValues>(static_cast<size_t>(this->count) * this->controls.size())) {
  // The parameter `controls` has been moved from by now; sizes must come from the member, which is
  // declared, and so initialised, before `slots`.
  auto s = slots.Read();
  const auto n = static_cast<int32_t>(this->controls.size());
  for (int32_t p = 0; p < this->count; ++p) {
    for (int32_t c = 0; c < n; ++c) {
      const double v = defaultValue ? defaultValue(p, c) : 0.0;
      s->values[static_cast<size_t>(p * n + c)].store(std::bit_cast<uint64_t>(v));
    }
  }
}

std::unique_ptr<Bank> Bank::New(std::vector<Parameter*> controls, int32_t count,
                                const DefaultValueFunc& defaultValue) {
  return std::make_unique<Bank>(std::move(controls), count, defaultValue);
}

void Bank::BindSelector(Parameter* s) { selector.store(s); }

void Bank::Select(int32_t index) {
  if (index < 0 || index >= count) return;
  int32_t previous = active.exchange(index);
  // The framework moves the selector only after this returns, so it still
  // names the program being left.
  if (const Parameter* s = selector.load()) previous = programOf(*s);
  if (index == previous) return;

  auto s = slots.Read();
  const size_t n = controls.size();
  if (previous >= 0 && previous < count) {
    const size_t base = static_cast<size_t>(previous) * n;
    // Odd from here until the row is written, so that Save waits or retries.
    s->revision.fetch_add(1);
    for (size_t c = 0; c < n; ++c) {
      s->values[base + c].store(std::bit_cast<uint64_t>(controls[c]->GetNormalized()));
    }
    s->revision.fetch_add(1);
  }
  const size_t base = static_cast<size_t>(index) * n;
  for (size_t c = 0; c < n; ++c) {
    controls[c]->SetNormalized(std::bit_cast<double>(s->values[base + c].load()));
  }
}

Error Bank::Save(tessel::state::Writer& w) const {
  auto s = slots.Read();
  const size_t n = entries();
  std::vector<uint8_t> block(BlockSize());
  std::memcpy(block.data(), kMagic, sizeof kMagic);
  for (;;) {
    const uint64_t before = s->revision.load();
    if (before & 1) {
      std::this_thread::yield();
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      tessel::state::PutLE(block.data() + 4 + 8 * i, s->values[i].load());
    }
    // If Select ran meanwhile, say from revision 4 to 6, the copy may mix old and new values and
    // is taken again.
    if (s->revision.load() == before) break;
  }
  return tessel::state::WriteAll(w, block);
}

Error Bank::Load(tessel::state::Reader& r) {
  const size_t expected = BlockSize();
  // Asking for one byte more than expected exposes a block that is too long without reading all of
  // it.
  auto data = tessel::state::ReadAll(r, expected + 1);
  if (!data) return data.error();
  if (data->empty()) return Error();
  if (data->size() != expected || std::memcmp(data->data(), kMagic, sizeof kMagic) != 0) {
    return ErrInvalidState();
  }
  const size_t n = entries();
  auto next = std::make_unique<slotValues>(n);
  for (size_t i = 0; i < n; ++i) {
    const double v = tessel::state::GetLE<double>(data->data() + 4 + 8 * i);
    if (!(v >= 0 && v <= 1)) return ErrInvalidState();
    next->values[i].store(std::bit_cast<uint64_t>(v));
  }
  // Reached only when all values have passed, so a refused block leaves the old table in place.
  slots.Publish(std::move(next));
  return Error();
}

double Bank::Value(int32_t program, int32_t control) const {
  const auto n = static_cast<int32_t>(controls.size());
  if (program < 0 || program >= count || control < 0 || control >= n) return 0;
  auto s = slots.Read();
  return std::bit_cast<double>(s->values[static_cast<size_t>(program * n + control)].load());
}

}  // namespace quarrion::programbank
