// An editor's edits of a VST 3 instance: stored along the path of the host's
// setParamNormalized, then reported to the host's component handler as
// beginEdit, performEdit and endEdit.
#pragma once

#include <cstdint>

#include "framework/plugin/editor_parameters.h"

namespace tessel::plugin {

// The editor parameters of the instance under its registry handle. The
// editor may outlive the instance (a host may release both from inside an
// edit); once the instance is released the handle finds nothing and every
// edit fails with ErrInvalidArgument.
EditorParameters instanceEditorParameters(uintptr_t instance);

}  // namespace tessel::plugin
