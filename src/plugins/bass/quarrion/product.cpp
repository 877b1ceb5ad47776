#include "plugins/bass/quarrion/product.h"

#include "plugins/bass/quarrion/processor.h"

namespace quarrion::bass {

tessel::plugin::Info effect::GetInfo() const {
  return {kPluginID, "Quarrion", "1.0.0", "Maranthe", "Fx|Dynamics"};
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
