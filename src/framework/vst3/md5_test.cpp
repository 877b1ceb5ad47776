/*
 * Compares md5 with known digests, written as lower-case hex by a helper that both tests share.
 * One test takes the strings of a published suite, the other runs of the letter a with lengths
 * chosen around the end of a 64-byte block.
 */
#include "framework/vst3/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tessel::plugin {
namespace {

std::string hex(const std::array<uint8_t, 16>& d) {
  std::string out;
  // Two hex digits and the terminating zero.
  char buf[3];
  for (uint8_t b : d) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// The test suite of RFC 1321, appendix A.5.
TEST(MD5, MatchesTheReferenceTestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(md5(c.input)), c.digest) << '"' << c.input << '"';
}

// Lengths around the padding boundaries (55, 56, 63, 64 bytes) take the
// one- and two-block tails.
TEST(MD5, PaddingBoundaries) {
  // A message needs one marker byte and eight length bytes after it: 55 + 9 = 64 fills one block,
  // while 56 + 9 = 65 spills into a second.
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},
  };
  for (const auto& c : cases) {
    // The temporary string lives until the end of the full expression, so the view md5 takes stays
    // valid.
    EXPECT_EQ(hex(md5(std::string(c.length, 'a'))), c.digest) << c.length;
  }
}

}  // namespace
}  // namespace tessel::plugin
