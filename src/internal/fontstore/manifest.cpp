/*
 * Parses the line-based font list into entries and keeps the parsed built-in list for the life of
 * the process. Blank lines and lines starting with # are skipped but still counted, so an error
 * names the true line number. The first bad line ends the parse with an error. The built-in text
 * holds only # lines, so Manifest returns an empty list.
 */
#include "internal/fontstore/manifest.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "framework/format/format.h"

namespace tessel::fontstore {

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string_view trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kSpace);
  // Without this, text made only of spaces would pass npos to substr, which throws.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// A signed decimal 64-bit integer that fills the whole text.
Result<int64_t> parseInt64(std::string_view s) {
  auto fail = [&](const Error& why) { return Fail(Wrap("parsing " + format::Quote(s), why)); };
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return fail(format::ErrSyntax());
  // Accumulate toward the negative side, which holds one value more.
  int64_t v = 0;
  // The characters are checked first, so a number that is too long and also has a stray letter is
  // a syntax error, not a range error.
  for (char c : digits) {
    if (c < '0' || c > '9') return fail(format::ErrSyntax());
  }
  for (char c : digits) {
    const int d = c - '0';
    // Checked before multiplying, so v cannot overflow. With v at -922337203685477580, a digit 8
    // passes and gives INT64_MIN, while for 9 the bound is -922337203685477579 and the text is
    // refused.
    if (v < (INT64_MIN + d) / 10) return fail(format::ErrRange());
    v = v * 10 - d;
  }
  if (!negative) {
    // 9223372036854775808 without a minus sign ends up here; negating it would overflow.
    if (v == INT64_MIN) return fail(format::ErrRange());
    v = -v;
  }
  return v;
}

constexpr std::string_view kManifest =
    "# Caption fonts of the builds with the tessel_fonts option; the font data is kept out of "
    "the repository.\n"
    "# The scripts that fetch and stage those fonts read this list; this build embeds only "
    "Liberation Sans.\n"
    "# sha256 size store-path staged-path\n";

}  // namespace

Result<std::vector<Entry>> ParseManifest(std::string_view text) {
  std::vector<Entry> entries;
  int number = 0;
  while (true) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    if (!line.empty() && line[0] != '#') {
      std::vector<std::string_view> fields;
      for (std::string_view rest = line; !rest.empty();) {
        // The last field has no space after it; min turns npos into the length, so the substr
        // below yields an empty rest and the loop ends.
        const size_t stop = std::min(rest.find_first_of(kSpace), rest.size());
        fields.push_back(rest.substr(0, stop));
        rest = trim(rest.substr(stop));
      }
      const std::string where = "fontstore: manifest line " + format::Int(number);
      if (fields.size() != 4 || fields[0].size() != 64) {
        return Fail(Error::New(where + ": want SHA-256, size, store path and staged path"));
      }
      auto size = parseInt64(fields[1]);
      if (!size) return Fail(Wrap(where, size.error()));
      entries.push_back(
          {std::string(fields[0]), *size, std::string(fields[2]), std::string(fields[3])});
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return entries;
}

std::string_view ManifestText() { return kManifest; }

const std::vector<Entry>& Manifest() {
  // Never destroyed, like the store's state (shared.h).
  static const Result<std::vector<Entry>>& parsed =
      *new Result<std::vector<Entry>>(ParseManifest(kManifest));
  // The failed result is kept too, so a malformed list would throw on each call.
  if (!parsed) throw std::runtime_error(parsed.error().Message());
  return *parsed;
}

}  // namespace tessel::fontstore
