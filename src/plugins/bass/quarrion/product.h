// The plug-in's class and the product record the module registers at load.
#pragma once

#include <memory>

#include "framework/plugin/plugin.h"
#include "internal/product/product.h"

namespace quarrion::bass {

// The reverse-domain identifier the class ID derives from. Hosts store the
// class ID in projects: never change it.
inline constexpr const char* kPluginID = "com.maranthe.quarrion";

// The Quarrion effect class.
class effect final : public tessel::plugin::Plugin {
 public:
  tessel::plugin::Info GetInfo() const override;
  std::unique_ptr<tessel::plugin::Processor> CreateProcessor() const override;
};

// Name "Quarrion", vendor record of Maranthe, one effect class.
tessel::product::Product product();

}  // namespace quarrion::bass
