// The server's keyboard mapping and the core protocol's rules for choosing
// a keysym from a keycode and a state mask; Key and Rune from a keysym.
// Pure data and functions, so that the rules are tested without a server.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/ui/native/native.h"

namespace tessel::native {

inline constexpr uint32_t keysymNumLock = 0xFF7F;
inline constexpr uint32_t keysymModeSwitch = 0xFF7E;

// X11 state-mask bits.
inline constexpr uint32_t x11ShiftMask = 1, x11LockMask = 2, x11ControlMask = 4, x11Mod1Mask = 8,
                          x11Mod4Mask = 64, x11Button1Mask = 256, x11Button2Mask = 512,
                          x11Button3Mask = 1024;

struct x11Keymap {
  uint8_t minKeycode = 0;
  uint8_t perCode = 0;         // keysyms per keycode
  std::vector<uint32_t> syms;  // row-major by keycode from minKeycode
  uint32_t numLock = 0;        // state bit carrying Num_Lock, 0 if none
  uint32_t modeSwitch = 0;     // state bit carrying Mode_switch, 0 if none
  bool lockIsCaps = false;
  bool lockIsShift = false;

  // Scans a modifier mapping: 8 modifiers (Shift, Lock, Control, Mod1..Mod5)
  // of `perModifier` keycodes each, 0 for none.
  void scanModifiers(std::span<const uint8_t> keycodes, int perModifier);
  // The keysym the core protocol's rules choose for `keycode` in `state`.
  uint32_t keysym(uint32_t keycode, uint32_t state) const;
};

// Upper and lower case of a keysym (Latin-1 letters and the Unicode keysyms
// of the Basic Latin letters); other keysyms are their own case.
uint32_t keysymUpper(uint32_t ks);
uint32_t keysymLower(uint32_t ks);

Key keyFromKeysym(uint32_t ks);
// The code point a keysym types, 0 if none (Control is checked by the caller).
int32_t runeFromKeysym(uint32_t ks);
// Mods of an X11 state mask.
Modifiers modsFromState(uint32_t state);

}  // namespace tessel::native
