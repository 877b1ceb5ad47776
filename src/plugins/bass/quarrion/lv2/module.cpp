// The LV2 module's exported entry points and its load-time registration.
#include "framework/lv2/module_exports.h"
#include "framework/lv2/served.h"
#include "plugins/bass/quarrion/editor_x11_linux.h"
#include "plugins/bass/quarrion/product.h"

namespace {

// Runs while the loader initialises the module, before dlopen returns, so
// the descriptors are served only once the class is registered.
[[gnu::constructor]] void serveProduct() {
  quarrion::bass::installBassEditor();
  tessel::lv2::Serve(quarrion::bass::product());
}

}  // namespace
