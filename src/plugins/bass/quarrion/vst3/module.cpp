// The module's exported entry points and its load-time registration.
#include "bridge/module_exports.h"
#include "plugins/bass/quarrion/editor_x11_linux.h"
#include "plugins/bass/quarrion/product.h"

namespace {

// Runs while the loader initialises the module, before dlopen returns, so
// the entry points are served only once the class is registered.
[[gnu::constructor]] void registerProduct() {
  quarrion::bass::installBassEditor();
  quarrion::bass::product().MustRegister();
}

}  // namespace
