/*
 * Hashes an ID string with MD5 and fixes six bits of the digest, so equal strings give equal
 * UUIDs.
 */
#include "framework/vst3/uid.h"

#include "framework/vst3/md5.h"

namespace tessel::plugin {

namespace {
constexpr uint8_t uuidVersionMask = 0x0F;
constexpr uint8_t uuidVersion4 = 0x40;
constexpr uint8_t uuidVariantMask = 0x3F;
constexpr uint8_t uuidVariant = 0x80;
}  // namespace

ClassID generateDeterministicUID(std::string_view id) {
  ClassID d = md5(id);
  // A digest byte 0xA7 becomes 0x47.
  d[6] = static_cast<uint8_t>((d[6] & uuidVersionMask) | uuidVersion4);
  d[8] = static_cast<uint8_t>((d[8] & uuidVariantMask) | uuidVariant);
  return d;
}

}  // namespace tessel::plugin
