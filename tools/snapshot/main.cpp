// quarrion-snapshot: opens the editor of a VST 3 bundle in an X11 window of
// its own, as a host does, and writes what the window shows to a PNG file.
#include <cstdio>

#include "snapshot/options.h"
#include "snapshot/snapshot.h"

int main(int argc, char** argv) {
  auto options = quarrion::snapshot::ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "snapshot: %s (see --help)\n", options.error().Message().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(quarrion::snapshot::Usage(), stdout);
    return 0;
  }
  if (auto r = quarrion::snapshot::Run(*options); !r) {
    std::fprintf(stderr, "snapshot: %s\n", r.error().Message().c_str());
    return 1;
  }
  return 0;
}
