// quarrion-lv2ttl BUNDLE: writes the Turtle of the LV2 bundle (manifest,
// plug-in description with its UI, presets) from what the plug-in declares.
// The build runs it after each link of the LV2 module.
#include <cstdio>
#include <string>

#include "framework/lv2/turtle.h"
#include "plugins/bass/quarrion/product.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarrion-lv2ttl BINARY BUNDLE\n");
    return 2;
  }
  if (tessel::Error err =
          tessel::lv2::WriteBundle(quarrion::bass::product(), argv[1], std::string(argv[2]))) {
    std::fprintf(stderr, "quarrion-lv2ttl: %s\n", err.Message().c_str());
    return 1;
  }
  return 0;
}
