// Factory program list: not built yet; instances are created without one.
#include "framework/plugin/programs.h"

namespace tessel::plugin {

Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(FactoryProgramProvider&,
                                                            param::Registry*) {
  return std::shared_ptr<factoryPrograms>();
}

void watchNames(factoryPrograms&, ProgramListChangeProcessor&, std::function<void(int32_t)>) {}

void setProgramsRunning(factoryPrograms&, bool) {}

}  // namespace tessel::plugin
