/*
 * Fills the two lookup tables that powerInRange reads, once, during static initialization; they
 * are constant afterwards.
 */
#include "plugins/bass/quarrion/power.h"

#include <bit>

namespace quarrion::bass::powertables {
namespace {

std::array<logEntry, 1 << kLogBits> buildLog() {
  std::array<logEntry, 1 << kLogBits> table{};
  // Must equal the offset in kConstants: powerInRange subtracts that to find the index, so a
  // mismatch would pick the wrong interval.
  constexpr std::uint64_t kOff = 0x3fe6955500000000;
  for (std::uint64_t i = 0; i < table.size(); ++i) {
    const double lo = std::bit_cast<double>(kOff + (i << (52 - kLogBits)));
    const double hi = std::bit_cast<double>(kOff + ((i + 1) << (52 - kLogBits)));
    if (lo <= 1 && 1 < hi) {
      // Exact for the interval of 1, so that 1^e is exactly 1.
      table[i] = {1, 0};
      continue;
    }
    // The reciprocal of the interval's midpoint. The logarithm is taken of the rounded invc, not
    // of the midpoint, so that rounding cancels in ln(z · invc) - ln(invc).
    const double invc = 2 / (lo + hi);
    table[i] = {invc, -std::log(invc)};
  }
  return table;
}

// Kept as bits so that powerInRange can add the whole power of two straight into the exponent
// field. Entry 0 is exactly 1.
std::array<std::uint64_t, 1 << kExpBits> buildExp() {
  std::array<std::uint64_t, 1 << kExpBits> table{};
  for (std::size_t j = 0; j < table.size(); ++j)
    table[j] = std::bit_cast<std::uint64_t>(std::exp2(static_cast<double>(j) / table.size()));
  return table;
}

}  // namespace

// Built at load time, before any instance exists.
const std::array<logEntry, 1 << kLogBits> logTable = buildLog();
const std::array<std::uint64_t, 1 << kExpBits> expTable = buildExp();

}  // namespace quarrion::bass::powertables
