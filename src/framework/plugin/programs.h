// Hooks of the factory program list (IUnitInfo) into instance creation and
// the component. The list itself, `factoryPrograms`, is defined with its
// implementation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/errors/error.h"
#include "framework/plugin/processor.h"

namespace tessel::param {
class Registry;
}

namespace tessel::plugin {

class factoryPrograms;

// Builds the list and its program-selector parameter (added to registry) at
// instance creation. An error aborts the creation.
Result<std::shared_ptr<factoryPrograms>> newFactoryPrograms(FactoryProgramProvider& provider,
                                                            param::Registry* registry);

// Lets the list follow the provider's program names; `changed(listID)`
// tells the host.
void watchNames(factoryPrograms& programs, ProgramListChangeProcessor& provider,
                std::function<void(int32_t)> changed);

// The programsRunning bit of the selection word: set before processing is
// switched on, cleared after it is switched off.
void setProgramsRunning(factoryPrograms& programs, bool running);

}  // namespace tessel::plugin
