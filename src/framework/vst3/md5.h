// The MD5 message digest (RFC 1321). Used only to derive stable class IDs
// from plug-in ID strings, never for security.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessel::plugin {

std::array<uint8_t, 16> md5(std::string_view data);

}  // namespace tessel::plugin
