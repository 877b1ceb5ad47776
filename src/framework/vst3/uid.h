// The 16-byte class ID that VST 3 hosts know a plug-in class by, derived
// from the class's ID string (Info::ID).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessel::plugin {

using ClassID = std::array<uint8_t, 16>;

// The class ID of a plug-in ID string: its MD5 digest marked as a version 4,
// RFC 4122 variant UUID. Hosts store it in projects, so the same ID string
// must always give the same bytes.
ClassID generateDeterministicUID(std::string_view id);

}  // namespace tessel::plugin
