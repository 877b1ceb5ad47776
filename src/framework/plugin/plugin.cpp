/*
 * Checks that a plug-in declares an ID; its form is not examined.
 */
#include "framework/plugin/plugin.h"

namespace tessel::plugin {

Error Info::ValidateUID() const {
  if (ID.empty()) return Error::New("plugin ID cannot be empty");
  return Error();
}

}  // namespace tessel::plugin
