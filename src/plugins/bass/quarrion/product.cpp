#include "plugins/bass/quarrion/product.h"

#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {

// The project's version, set once at the top of the build (project() in
// CMakeLists.txt); the release archives are named after it too.
#ifndef QUARRION_VERSION
#error "QUARRION_VERSION is set by the build"
#endif

tessel::plugin::Info effect::GetInfo() const {
  return {kPluginID,
          "Quarrion",
          QUARRION_VERSION,
          "Maranthe",
          "Fx|Dynamics",
          "A stereo bass enhancer: a Linkwitz-Riley crossover splits off the bass, an octave "
          "divider adds a sub-octave, a compressor shapes it, and a balance control blends it "
          "back with the highs.",
          "http://opensource.org/licenses/mit"};
}

std::unique_ptr<tessel::plugin::Processor> effect::CreateProcessor() const {
  return newProcessor();
}

tessel::product::Product product() {
  tessel::product::Product p;
  p.Name = "Quarrion";
  p.Factory = {"Maranthe", "https://maranthe.com", ""};
  p.Classes = {std::make_shared<const effect>()};
  return p;
}

}  // namespace quarrion::bass
