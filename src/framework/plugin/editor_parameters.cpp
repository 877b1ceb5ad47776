// Edits from a plug-in editor (filled in with the edit-controller side).
#include "framework/plugin/editor_parameters.h"

namespace tessel::plugin {

Error EditorParameters::BeginEdit(uint32_t) const { return ErrNotImplemented(); }

Error EditorParameters::PerformEdit(uint32_t, double) const { return ErrNotImplemented(); }

Error EditorParameters::EndEdit(uint32_t) const { return ErrNotImplemented(); }

}  // namespace tessel::plugin
