/*
 * Hands a product's vendor record and classes to the plug-in framework, record first, and turns a
 * failed registration into a message on stderr and an abort.
 */
#include "internal/product/product.h"

#include <cstdio>
#include <cstdlib>

#include "framework/vst3/factory.h"

namespace tessel::product {

Error Product::Register() const {
  if (Classes.empty()) return Error();
  if (!Factory.empty()) plugin::setGlobalFactoryInfo(Factory);
  if (Error err = plugin::RegisterClasses(Classes)) return Wrap(Name, err);
  return Error();
}

void Product::MustRegister() const {
  if (Error err = Register()) {
    std::fprintf(stderr, "tessel: %s\n", err.Message().c_str());
    std::abort();
  }
}

}  // namespace tessel::product
