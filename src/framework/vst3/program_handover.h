// What processing and the edit controller need of an instance's factory
// program list: program selections travel between the controller thread and
// the audio thread through it. The program list implements this interface;
// an instance without factory programs has none.
#pragma once

#include <cstdint>
#include <span>

#include "framework/errors/error.h"
#include "framework/process/parameter_change.h"

namespace tessel::process {

class ProgramHandOver {
 public:
  virtual ~ProgramHandOver() = default;

  // ID of the program-selector parameter.
  virtual uint32_t ProgramParameterID() const = 0;

  // Audio thread, once per block after the block's changes are collected and
  // before any audio: applies a program chosen from the controller while
  // processing runs, unless the block's own changes select a program. True
  // when a program was switched. Whether one waits is read once, here.
  virtual bool ApplyPending(std::span<const ParameterChange> changes) = 0;

  // Audio thread: a host change of the selector (finite value) reached its
  // position in the block; applies the program it selects. True when a
  // program was switched.
  virtual bool ApplyHostSelection(double normalized) = 0;

  // Controller thread: setParamNormalized of the selector. Applies the
  // program now, or hands it to the next block while processing runs.
  virtual Error SelectFromController(double normalized) = 0;
};

}  // namespace tessel::process
