// The view module as the view tests load it: once per test program, entered,
// with its exported test hooks found by name. A module that cannot be loaded
// ends the program, since no test of it could mean anything.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "support/module.h"

namespace viewprobe {

inline testhost::Module& module() {
  static testhost::Module m = [] {
    auto loaded = testhost::Module::Load(VIEW_MODULE_PATH);
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      std::abort();
    }
    loaded->Enter();
    return std::move(*loaded);
  }();
  return m;
}

template <class F>
F symbol(const char* name) {
  auto f = reinterpret_cast<F>(module().Symbol(name));
  if (f == nullptr) {
    ADD_FAILURE() << "no " << name;
    std::abort();
  }
  return f;
}

}  // namespace viewprobe
