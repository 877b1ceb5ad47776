#include "render/names.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/text.h"
#include "render/render.h"

namespace quarrion::render {

using tessel::Error;
using tessel::Fail;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The words of a title, split at blanks and hyphens.
std::vector<std::string_view> words(std::string_view title) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= title.size(); ++i) {
    if (i == title.size() || title[i] == ' ' || title[i] == '-') {
      if (i > start) out.push_back(title.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string quoted(std::string_view s) {
  // Appended piece by piece: GCC 12 sees a false overlap in "\"" + s + "\"".
  std::string q;
  q.reserve(s.size() + 2);
  q += '"';
  q.append(s);
  q += '"';
  return q;
}

// "\"A\"", "\"A\" or \"B\"", "\"A\", \"B\" or \"C\"".
std::string alternatives(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + quoted(names[i]);
  }
  return s;
}

}  // namespace

size_t Distance(std::string_view a, std::string_view b) {
  // Optimal string alignment over three rows.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      current[j] =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

tessel::Result<const host::Parameter*> FindParameter(const host::Instance& instance,
                                                     std::string_view name) {
  if (const host::Parameter* p = instance.Find(name)) return p;

  std::vector<const host::Parameter*> byWord;
  for (const host::Parameter& p : instance.parameters()) {
    for (std::string_view w : words(p.title)) {
      if (host::EqualFold(w, name)) {
        byWord.push_back(&p);
        break;
      }
    }
  }
  if (byWord.size() == 1) return byWord.front();
  if (byWord.size() > 1) {
    std::vector<std::string> titles;
    for (const host::Parameter* p : byWord) titles.push_back(p->title);
    return Fail(UsageError("parameter " + quoted(name) + " is a word of " + alternatives(titles) +
                           "; give the whole title"));
  }

  // The titles nearest to the name, by their title, short title or a word;
  // a name of a few letters is close at one edit, a longer one at a third
  // of its letters.
  const size_t reach = std::max<size_t>(1, name.size() / 3);
  size_t best = reach + 1;
  std::vector<std::string> closest;
  for (const host::Parameter& p : instance.parameters()) {
    size_t d = std::min(Distance(name, p.title), Distance(name, p.shortTitle));
    for (std::string_view w : words(p.title)) d = std::min(d, Distance(name, w));
    if (d < best) {
      best = d;
      closest.clear();
    }
    if (d == best && std::find(closest.begin(), closest.end(), p.title) == closest.end()) {
      closest.push_back(p.title);
    }
  }
  std::string message = "unknown parameter " + quoted(name);
  if (!closest.empty()) message += " (closest: " + alternatives(closest) + ")";
  message += "; quarrion-render --list shows every parameter";
  return Fail(UsageError(message));
}

}  // namespace quarrion::render
