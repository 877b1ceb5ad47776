// The registration record of a plug-in collection: what the module's
// load-time initialisation hands to the factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/errors/error.h"
#include "framework/plugin/plugin.h"

namespace tessel::product {

struct Product {
  std::string Name;
  plugin::FactoryInfo Factory;
  std::vector<std::shared_ptr<const plugin::Plugin>> Classes;

  // Nothing to do without classes. Otherwise a non-empty Factory record
  // replaces the framework's vendor record, and the classes are registered;
  // an error reads "<Name>: <cause>".
  Error Register() const;
  // Register, treating an error as fatal: it is written to stderr and the
  // process stops. Registration errors are build mistakes, never run-time
  // conditions.
  void MustRegister() const;
};

}  // namespace tessel::product
