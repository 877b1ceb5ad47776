// Where processing and the edit controller reach an instance's factory
// program list: program selections pass between the controller thread and
// the audio thread through process::ProgramHandOver.
#pragma once

#include "framework/process/program_handover.h"

namespace tessel::plugin {

class factoryPrograms;

// The list's hand-over side; null for an instance without a program list.
process::ProgramHandOver* programHandOver(factoryPrograms* programs);

}  // namespace tessel::plugin
