// The processor's program side: the factory program list it offers the
// framework, program switches through the bank, and the bank's slots as the
// custom block of every state.
#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {

tessel::plugin::FactoryProgramList processor::FactoryPrograms() {
  std::vector<std::string> names(programNames.begin(), programNames.end());
  return {0, "Factory Programs", kProgramSelectorID, std::move(names), 0};
}

void processor::ApplyFactoryProgram(std::int32_t index) {
  bank->Select(index);
  invalidateEditorDials();
}

std::vector<tessel::plugin::ParameterGroup> processor::ParameterGroups() {
  std::vector<tessel::plugin::ParameterGroup> groups;
  for (std::size_t i = 0; i < groupNames.size(); ++i)
    groups.push_back({static_cast<std::int32_t>(i + 1), std::string(groupNames[i])});
  return groups;
}

tessel::Error processor::SaveCustomState(tessel::state::Writer& w) { return bank->Save(w); }

tessel::Error processor::LoadCustomState(tessel::state::Reader& r) {
  if (tessel::Error err = bank->Load(r)) return err;
  invalidateEditorDials();
  return {};
}

}  // namespace quarrion::bass
