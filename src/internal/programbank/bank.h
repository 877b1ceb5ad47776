// The program bank: one stored set of control values per program, kept as
// atomic words so that any thread can read and write them without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/param/parameter.h"

namespace quarrion::programbank {

class Bank {
 public:
  // Entry (program p, control c) starts at defaultValue(p, c), a normalized
  // value.
  Bank(std::vector<tessel::param::Parameter*> controls, std::int32_t count,
       const std::function<double(std::int32_t program, std::int32_t control)>& defaultValue);
  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;

  // Stores the framework's program-selector parameter (null: none).
  void BindSelector(tessel::param::Parameter* selector) { this->selector.store(selector); }
  tessel::param::Parameter* Selector() const { return selector.load(); }

  std::int32_t Count() const { return count; }
  // The stored normalized value of a control in a program.
  double Value(std::int32_t program, std::int32_t control) const;

 private:
  struct slotValues {
    // Odd while a program switch writes values, even otherwise.
    std::atomic<std::uint64_t> revision{0};
    // Binary64 bit patterns, index program * controls + control.
    std::unique_ptr<std::atomic<std::uint64_t>[]> values;
  };

  std::vector<tessel::param::Parameter*> controls;
  std::int32_t count;
  std::atomic<tessel::param::Parameter*> selector{nullptr};
  std::atomic<slotValues*> slots{nullptr};
  std::unique_ptr<slotValues> owned;
};

}  // namespace quarrion::programbank
