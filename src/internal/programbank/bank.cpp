#include "internal/programbank/bank.h"

#include <bit>

namespace quarrion::programbank {

Bank::Bank(std::vector<tessel::param::Parameter*> controls, std::int32_t count,
           const std::function<double(std::int32_t, std::int32_t)>& defaultValue)
    : controls(std::move(controls)), count(count < 0 ? 0 : count) {
  const auto n = static_cast<std::int32_t>(this->controls.size());
  auto s = std::make_unique<slotValues>();
  s->values = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(this->count) *
                                                             static_cast<std::size_t>(n));
  for (std::int32_t p = 0; p < this->count; ++p)
    for (std::int32_t c = 0; c < n; ++c)
      s->values[p * n + c].store(std::bit_cast<std::uint64_t>(defaultValue(p, c)));
  owned = std::move(s);
  slots.store(owned.get());
}

double Bank::Value(std::int32_t program, std::int32_t control) const {
  const auto n = static_cast<std::int32_t>(controls.size());
  if (program < 0 || program >= count || control < 0 || control >= n) return 0;
  return std::bit_cast<double>(slots.load()->values[program * n + control].load());
}

}  // namespace quarrion::programbank
