// componentImpl::CreateView (no editor views yet).
#include "framework/plugin/component.h"

namespace tessel::plugin {

std::unique_ptr<EditorView> componentImpl::CreateView(std::string_view, const EditorContext&) {
  return nullptr;
}

}  // namespace tessel::plugin
