// The font manifest: a text list of the caption font files that builds with
// the products' own fonts stage into the source tree. One entry per line:
// SHA-256 digest (64 hex characters), size in bytes, path under the font
// store directory ($TESSEL_FONT_DIR), path in the source tree. Blank lines
// and lines starting with "#" are skipped; lines are numbered from 1,
// skipped ones included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/errors/error.h"

namespace tessel::fontstore {

struct Entry {
  std::string SHA256;
  int64_t Size = 0;
  std::string Store;
  std::string Staged;
  bool operator==(const Entry&) const = default;
};

// The entries in file order, or the first line's error; never a partial list.
Result<std::vector<Entry>> ParseManifest(std::string_view text);

// The module's own manifest, parsed on first call; the same list every call.
// Throws std::runtime_error, then and on every later call, if it does not
// parse.
const std::vector<Entry>& Manifest();

// The text Manifest() parses.
std::string_view ManifestText();

}  // namespace tessel::fontstore
