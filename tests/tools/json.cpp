/*
 * Turns JSON text into a tree of values by recursive descent and gives access to members by key.
 * Parse runs one reader over the text; value() looks at the next character, picks the kind and
 * calls itself for members and elements. The reader's methods share the index i, which moves past
 * what has been read, so the order of their calls is the grammar. A fault throws with that index
 * and drops the partial tree.
 */
#include "json.h"

#include <cstdlib>
#include <stdexcept>

namespace toolstest {

namespace {

struct Reader {
  const std::string& s;
  size_t i = 0;

  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("json at byte " + std::to_string(i) + ": " + what);
  }
  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  }
  bool eat(char c) {
    space();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!eat(c)) fail(std::string("expected '") + c + "'");
  }
  // Does not look at what follows the word: "nullx" is read as null and the x is left for the
  // caller to refuse.
  bool word(const char* w) {
    const std::string t(w);
    if (s.compare(i, t.size(), t) == 0) {
      i += t.size();
      return true;
    }
    return false;
  }

  // The loop stops at a closing quote or at the end of the text; in the second case the last
  // expect() fails.
  std::string str() {
    expect('"');
    std::string out;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
      if (c == '\\') {
        if (i >= s.size()) fail("unfinished escape");
        c = s[i++];
        switch (c) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case 'r':
            out += '\r';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'u': {
            if (i + 4 > s.size()) fail("short \\u escape");
            const long cp = std::strtol(s.substr(i, 4).c_str(), nullptr, 16);
            i += 4;
            if (cp >= 0x80) fail("non-ASCII \\u escapes are not needed here");
            out += static_cast<char>(cp);
            break;
          }
          default:
            out += c;
        }
      } else {
        out += c;
      }
    }
    expect('"');
    return out;
  }

  Json value() {
    space();
    Json v;
    if (i >= s.size()) fail("unexpected end");
    const char c = s[i];
    if (c == '{') {
      ++i;
      v.kind = Json::Kind::Object;
      if (eat('}')) return v;
      do {
        space();
        const std::string key = str();
        expect(':');
        // The value is read before the key is tested: in {"a":1,"a":2} the duplicate is reported
        // at byte 12, after the 2.
        if (!v.object.emplace(key, value()).second) fail("duplicate key \"" + key + "\"");
      } while (eat(','));
      expect('}');
    } else if (c == '[') {
      ++i;
      v.kind = Json::Kind::Array;
      if (eat(']')) return v;
      do v.array.push_back(value());
      while (eat(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Json::Kind::String;
      v.string = str();
    } else if (word("true") || word("false")) {
      v.kind = Json::Kind::Bool;
      // i stands just past the word here: "true" ends in "ue", "false" in "se".
      v.boolean = s[i - 1] == 'e' && s[i - 2] == 'u';
    } else if (word("null")) {
      v.kind = Json::Kind::Null;
    } else {
      char* end = nullptr;
      v.number = std::strtod(s.c_str() + i, &end);
      if (end == s.c_str() + i) fail("unexpected character");
      v.kind = Json::Kind::Number;
      i = static_cast<size_t>(end - s.c_str());
    }
    return v;
  }
};

}  // namespace

Json Json::Parse(const std::string& text) {
  Reader r{text};
  Json v = r.value();
  r.space();
  // Blanks may follow the value, other text may not: "1 2" fails at byte 2.
  if (r.i != text.size()) r.fail("text after the value");
  return v;
}

const Json& Json::operator[](const std::string& key) const {
  const auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error("missing key \"" + key + "\"");
  return it->second;
}

// The map is sorted by key, so this is alphabetical order and not the order in the text.
std::vector<std::string> Json::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object) keys.push_back(k);
  return keys;
}

}  // namespace toolstest
