#include "plugins/bass/quarrion/product.h"

#include "framework/plugin/base_processor.h"

namespace quarrion::bass {

tessel::plugin::Info effect::GetInfo() const {
  return {kPluginID, "Quarrion", "1.0.0", "Maranthe", "Fx|Dynamics"};
}

std::unique_ptr<tessel::plugin::Processor> effect::CreateProcessor() const {
  // The stereo layout with no parameters until the engine's processor
  // stands behind the class.
  return tessel::plugin::NewBaseProcessor();
}

tessel::product::Product product() {
  tessel::product::Product p;
  p.Name = "Quarrion";
  p.Factory = {"Maranthe", "https://maranthe.com", ""};
  p.Classes = {std::make_shared<const effect>()};
  return p;
}

}  // namespace quarrion::bass
