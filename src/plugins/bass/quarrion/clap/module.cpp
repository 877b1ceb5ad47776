// The CLAP module's exported entry and its load-time registration.
#include "framework/clap/module_exports.h"
#include "framework/clap/served.h"
#include "plugins/bass/quarrion/editor_x11_linux.h"
#include "plugins/bass/quarrion/product.h"

#ifndef QUARRION_VERSION
#error "QUARRION_VERSION is set by the build"
#endif

namespace {

// A CLAP module is one file with no folder beside it to say its version:
// install.sh reads it from this text.
[[gnu::used, gnu::retain]] const char kVersionMark[] = "QUARRION_VERSION=" QUARRION_VERSION;

// Runs while the loader initialises the module, before dlopen returns, so
// the factory serves the class from the host's first call on.
[[gnu::constructor]] void serveProduct() {
  quarrion::bass::installBassEditor();
  tessel::clap::Serve(quarrion::bass::product());
}

}  // namespace
