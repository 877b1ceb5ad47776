#include "framework/plugin/program_handover.h"

namespace tessel::plugin {

// The factory program list implements process::ProgramHandOver and answers
// itself here; until it does, no instance offers programs (newFactoryPrograms
// gives none), so there is nothing to hand over.
process::ProgramHandOver* programHandOver(factoryPrograms*) { return nullptr; }

}  // namespace tessel::plugin
