// The store's process-wide state: the lazily parsed fonts, the face cache and
// the product names already warned about, all under one mutex. It is never
// destroyed: a host may still draw text through the module from its exit
// handlers, after the module's static destructors have run.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "internal/fontstore/fonts.h"

namespace tessel::fontstore {

struct Shared {
  std::mutex mu;
  // Set once by the first face lookup: the fonts, or why they did not parse.
  bool opened = false;
  std::unique_ptr<Fonts> fonts;
  std::string openError;
  // (size, bold) -> a size object of that face; owned by the face.
  std::map<std::pair<double, bool>, FT_Size> faces;
  std::set<std::string, std::less<>> warned;
};

Shared& shared();

}  // namespace tessel::fontstore
