/*
 * Edits one line of UTF-8 text a key press at a time, and turns host key codes into the keysyms
 * the editing works on. A press is matched as a keysym first and taken as typed text only when no
 * case claims it. Return and Escape are merely reported: the field stays open with its text, so
 * the caller can read it before calling close.
 */
#include "plugins/bass/quarrion/editor_text_field.h"

namespace quarrion::bass {
namespace {

// In UTF-8 the bytes after a character's first have the top bits 10: of µ, 0xc2 0xb5, only the
// second matches.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::uint64_t bassKeysymOfVirtual(std::int16_t code) {
  switch (code) {
    case bassVirtualBack:
      return bassKeyBackSpace;
    case bassVirtualReturn:
      return bassKeyReturn;
    case bassVirtualEnter:
      return bassKeyEnter;
    case bassVirtualEscape:
      return bassKeyEscape;
    case bassVirtualEnd:
      return bassKeyEnd;
    case bassVirtualHome:
      return bassKeyHome;
    case bassVirtualLeft:
      return bassKeyLeft;
    case bassVirtualRight:
      return bassKeyRight;
    case bassVirtualDelete:
      return bassKeyDelete;
    default:
      // No case in key matches 0, so such a press counts only through its typed character.
      return 0;
  }
}

void bassTextField::start(int dial, std::string_view initial) {
  id = dial;
  text.assign(initial.substr(0, kMaxBytes));
  cursor = text.size();
  refused = false;
}

void bassTextField::close() {
  id = -1;
  text.clear();
  cursor = 0;
  refused = false;
}

bassTextField::outcome bassTextField::key(std::uint64_t keysym, std::string_view typed) {
  if (!open()) return ignored;
  auto back = [&](std::size_t at) {
    // Steps back over trailing bytes to a lead byte: in "50 µs" from 5 past 0xb5 to 3. At 0 it
    // stays, so Backspace there erases nothing.
    while (at > 0 && continuation(text[--at])) {
    }
    return at;
  };
  auto forward = [&](std::size_t at) {
    if (at < text.size()) ++at;
    while (at < text.size() && continuation(text[at])) ++at;
    return at;
  };
  switch (keysym) {
    case bassKeyReturn:
    case bassKeyEnter:
      return commit;
    case bassKeyEscape:
      return cancel;
    case bassKeyLeft:
      cursor = back(cursor);
      return edited;
    case bassKeyRight:
      cursor = forward(cursor);
      return edited;
    case bassKeyHome:
      cursor = 0;
      return edited;
    case bassKeyEnd:
      cursor = text.size();
      return edited;
    case bassKeyBackSpace: {
      const std::size_t from = back(cursor);
      text.erase(from, cursor - from);
      cursor = from;
      refused = false;
      return edited;
    }
    case bassKeyDelete:
      text.erase(cursor, forward(cursor) - cursor);
      refused = false;
      return edited;
    default:
      break;
  }
  // Printable characters only; control characters are not text.
  if (typed.empty() || static_cast<unsigned char>(typed[0]) < 0x20 || typed[0] == 0x7f)
    return ignored;
  // With 30 bytes held, the two of µ still fit; with 31 they do not.
  if (text.size() + typed.size() > kMaxBytes) return edited;  // full: taken, not added
  text.insert(cursor, typed);
  cursor += typed.size();
  refused = false;
  return edited;
}

}  // namespace quarrion::bass
