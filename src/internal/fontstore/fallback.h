// The fallback notice: this build carries only the Liberation Sans faces, not
// the products' own caption fonts. The first use for each product name says
// so once, through the process's standard logger.
#pragma once

#include <string_view>

namespace tessel::fontstore {

// Any thread. Logs the notice the first time `product` is named in this
// process; later calls with the same name do nothing.
void Fallback(std::string_view product);

}  // namespace tessel::fontstore
