// A strict reader of plain JSON (no comments), enough to check moduleinfo.json
// the way a host's scanner reads it: duplicate keys are an error.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace toolstest {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  // Throws std::runtime_error with the position of the first fault.
  static Json Parse(const std::string& text);
  // The member `key` of an object; throws when missing.
  const Json& operator[](const std::string& key) const;
  std::vector<std::string> Keys() const;
};

}  // namespace toolstest
