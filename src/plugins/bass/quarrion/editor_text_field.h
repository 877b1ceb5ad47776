// The text field a double-click opens in a dial's caption: the text typed so
// far with a cursor, edited by the keys a one-line field has (arrows,
// Home/End, Backspace, Delete and characters). Return and Escape end it;
// what the text means is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrion::bass {

// X11 keysyms of the keys the field uses.
inline constexpr std::uint64_t bassKeyReturn = 0xff0d, bassKeyEnter = 0xff8d,
                               bassKeyEscape = 0xff1b, bassKeyBackSpace = 0xff08,
                               bassKeyDelete = 0xffff, bassKeyLeft = 0xff51, bassKeyRight = 0xff53,
                               bassKeyHome = 0xff50, bassKeyEnd = 0xff57;

// The host's virtual key codes (VST 3's KEY_BACK and the rest) of the keys
// the field uses, as the view's key calls bring them.
inline constexpr std::int16_t bassVirtualBack = 1, bassVirtualReturn = 4, bassVirtualEscape = 6,
                              bassVirtualEnd = 9, bassVirtualHome = 10, bassVirtualLeft = 11,
                              bassVirtualRight = 13, bassVirtualEnter = 19, bassVirtualDelete = 22;

// The keysym of a virtual key code, or 0.
std::uint64_t bassKeysymOfVirtual(std::int16_t code);

struct bassTextField {
  enum outcome { ignored, edited, commit, cancel };

  // The dial (or third-row dial) being typed into; -1 while closed.
  int id = -1;
  std::string text;        // UTF-8
  std::size_t cursor = 0;  // a byte offset on a character boundary
  bool refused = false;    // the last Return's text was not taken

  bool open() const { return id >= 0; }
  void start(int dial, std::string_view initial);
  void close();
  // One key press: a keysym and the character it types, if any.
  outcome key(std::uint64_t keysym, std::string_view typed);

  // The longest text the field takes, in bytes.
  static constexpr std::size_t kMaxBytes = 32;
};

}  // namespace quarrion::bass
