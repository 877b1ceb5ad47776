// Bank: one set of control values per program. Switching programs stores the
// current control values into the program being left and loads the stored
// values of the program being entered. The slots travel in the plug-in's
// custom state block: "PB01", then count x controls little-endian binary64
// normalized values, program-major.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/errors/error.h"
#include "framework/param/parameter.h"
#include "framework/plugin/published.h"
#include "framework/state/io.h"

namespace quarrion::programbank {

// "invalid program bank state"
const tessel::Error& ErrInvalidState();

inline constexpr uint8_t kMagic[4] = {'P', 'B', '0', '1'};

class Bank {
 public:
  // Normalized initial value of control `control` in program `program`.
  using DefaultValueFunc = std::function<double(int32_t program, int32_t control)>;

  // The controls are the processor's and outlive the bank.
  Bank(std::vector<tessel::param::Parameter*> controls, int32_t count,
       const DefaultValueFunc& defaultValue);
  static std::unique_ptr<Bank> New(std::vector<tessel::param::Parameter*> controls, int32_t count,
                                   const DefaultValueFunc& defaultValue);
  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;

  // The framework's program selector (or null). From then on it names the
  // current program. Main thread, while not processing.
  void BindSelector(tessel::param::Parameter* selector);
  tessel::param::Parameter* Selector() const { return selector.load(); }

  // Switches to program `index`; indexes outside the bank are ignored. Runs
  // on whichever thread applies the program change (the audio thread while
  // processing): no lock, no allocation. Not concurrently with itself.
  void Select(int32_t index);

  // Main thread, may overlap a Select: retries until it has a consistent
  // copy of the slots.
  tessel::Error Save(tessel::state::Writer& w) const;
  // Main thread, may overlap a Select (which then works on the slots it
  // started with). An empty block changes nothing; a block of the wrong
  // length or magic, or with a value outside 0..1, fails with
  // ErrInvalidState and keeps the slots. The controls are not touched.
  tessel::Error Load(tessel::state::Reader& r);

  int32_t Count() const { return count; }
  // Bytes of the custom block.
  size_t BlockSize() const { return 4 + 8 * entries(); }
  // The stored normalized value of a control in a program (0 outside the
  // bank).
  double Value(int32_t program, int32_t control) const;

 private:
  struct slotValues {
    explicit slotValues(size_t n) : values(n) {}
    // Odd while Select writes values.
    std::atomic<uint64_t> revision{0};
    // Binary64 bit patterns, index = program x controls + control.
    std::vector<std::atomic<uint64_t>> values;
  };

  size_t entries() const { return static_cast<size_t>(count) * controls.size(); }

  std::vector<tessel::param::Parameter*> controls;
  int32_t count;
  std::atomic<tessel::param::Parameter*> selector{nullptr};
  std::atomic<int32_t> active{0};
  tessel::plugin::Published<slotValues> slots;
};

}  // namespace quarrion::programbank
