/*
 * Keyboard input is translated in two stages: a keycode and state mask select a keysym from the
 * server's table, and the keysym then gives a Key, a code point or both. scanModifiers must run
 * after the table is filled, because it looks up keysyms there to learn which state bits mean
 * Num_Lock and Mode_switch and what Lock does. keysym relies on those results. The remaining
 * functions depend only on their arguments.
 */
#include "framework/ui/native/x11_keymap.h"

namespace tessel::native {
namespace {

bool isLatinUpper(uint32_t k) {
  // The gap at 0xD7 is the multiplication sign, just as 0xF7 in the lower-case ranges is the
  // division sign. In the ranges kept, the two cases lie 32 apart, which the conversions below
  // rely on.
  return (k >= 0x41 && k <= 0x5A) || (k >= 0xC0 && k <= 0xD6) || (k >= 0xD8 && k <= 0xDE) ||
         (k >= 0x1000041 && k <= 0x100005A);
}
bool isLatinLower(uint32_t k) {
  return (k >= 0x61 && k <= 0x7A) || (k >= 0xE0 && k <= 0xF6) || (k >= 0xF8 && k <= 0xFE) ||
         (k >= 0x1000061 && k <= 0x100007A);
}
bool isKeypad(uint32_t k) { return k >= 0xFF80 && k <= 0xFFBD; }

}  // namespace

uint32_t keysymUpper(uint32_t ks) { return isLatinLower(ks) ? ks - 32 : ks; }
uint32_t keysymLower(uint32_t ks) { return isLatinUpper(ks) ? ks + 32 : ks; }

void x11Keymap::scanModifiers(std::span<const uint8_t> keycodes, int perModifier) {
  // Earlier results are cleared first, so a rescan after a mapping change keeps nothing stale,
  // even when it returns early.
  numLock = modeSwitch = 0;
  lockIsCaps = lockIsShift = false;
  if (perModifier <= 0) return;
  // Row 0 is Shift, whose state bit is fixed, so it needs no lookup.
  for (int mod = 1; mod < 8; ++mod) {
    if (mod == 2) continue;  // Control
    for (int i = 0; i < perModifier; ++i) {
      const size_t at = static_cast<size_t>(mod * perModifier + i);
      if (at >= keycodes.size()) return;
      const int code = keycodes[at];
      // Zero marks an empty slot. A code below minKeycode would make the row subtraction negative
      // and wrap around as a size_t.
      if (code == 0 || code < minKeycode || perCode == 0) continue;
      const size_t row = static_cast<size_t>(code - minKeycode) * perCode;
      for (size_t c = 0; c < perCode && row + c < syms.size(); ++c) {
        const uint32_t ks = syms[row + c];
        if (mod == 1) {
          lockIsCaps = lockIsCaps || ks == 0xFFE5;    // Caps_Lock
          lockIsShift = lockIsShift || ks == 0xFFE6;  // Shift_Lock
        } else if (ks == keysymNumLock) {
          // The row number is the bit number: Num_Lock found in row 4, Mod2, gives 1 << 4 = 16.
          numLock = 1u << mod;
        } else if (ks == keysymModeSwitch) {
          modeSwitch = 1u << mod;
        }
      }
    }
  }
}

uint32_t x11Keymap::keysym(uint32_t keycode, uint32_t state) const {
  if (keycode < minKeycode || perCode == 0) return 0;
  const size_t row = static_cast<size_t>(keycode - minKeycode) * perCode;
  // The whole row must lie within the table, so a keycode past its end yields 0, meaning no
  // keysym.
  if (row + perCode > syms.size()) return 0;
  auto at = [&](size_t col) -> uint32_t { return col < perCode ? syms[row + col] : 0; };

  size_t base = 0;
  // The second group is used only if it has an entry; otherwise the key keeps its first-group
  // meaning.
  if (modeSwitch && (state & modeSwitch) && (at(2) || at(3))) base = 2;
  uint32_t k1 = at(base), k2 = at(base + 1);
  // A lone letter stands for both its cases, so 'b' becomes 'b' and 'B'. Any other lone keysym,
  // such as Return, serves for both levels.
  if (k2 == 0) {
    if (isLatinUpper(k1) || isLatinLower(k1)) {
      k2 = keysymUpper(k1);
      k1 = keysymLower(k1);
    } else {
      k2 = k1;
    }
  }

  const bool shift = state & x11ShiftMask;
  const bool lock = state & x11LockMask;
  // Lock means Caps Lock when Caps_Lock is on it, else Shift Lock when
  // Shift_Lock is, else nothing.
  const bool capsLock = lock && lockIsCaps;
  const bool shiftLock = lock && !lockIsCaps && lockIsShift;

  // This comes before the Lock rules because Num Lock reverses Shift on keypad keys. With KP_Home
  // and KP_7, Num Lock alone gives KP_7, and adding Shift gives KP_Home; Caps Lock does not alter
  // either.
  if (numLock && (state & numLock) && isKeypad(k2)) return (shift || shiftLock) ? k1 : k2;
  if (!shift && !lock) return k1;
  if (!shift && capsLock) return keysymUpper(k1);
  if (shift && capsLock) return keysymUpper(k2);
  if (shift || shiftLock) return k2;
  // Reached when Lock is on but the mapping gives it no meaning.
  return k1;
}

Key keyFromKeysym(uint32_t ks) {
  switch (ks) {
    case 0x20:
      return KeySpace;
    case 0xFE20:
      return KeyBackTab;  // ISO_Left_Tab
    case 0xFF08:
      return KeyBackspace;
    case 0xFF09:
      return KeyTab;
    case 0xFF0D:  // Return
    case 0xFF8D:
      return KeyEnter;  // KP_Enter
    case 0xFF1B:
      return KeyEscape;
    case 0xFF50:
    case 0xFF95:
      return KeyHome;
    case 0xFF51:
    case 0xFF96:
      return KeyLeft;
    case 0xFF52:
    case 0xFF97:
      return KeyUp;
    case 0xFF53:
    case 0xFF98:
      return KeyRight;
    case 0xFF54:
    case 0xFF99:
      return KeyDown;
    case 0xFF55:
    case 0xFF9A:
      return KeyPageUp;  // Prior
    case 0xFF56:
    case 0xFF9B:
      return KeyPageDown;  // Next
    case 0xFF57:
    case 0xFF9C:
      return KeyEnd;
    case 0xFF63:
    case 0xFF9E:
      return KeyInsert;
    case 0xFFFF:
    case 0xFF9F:
      return KeyDelete;
    default:
      break;
  }
  // The function keys are consecutive in both numberings: 0xFFC9 gives 17 + 11 = 28, KeyF12.
  if (ks >= 0xFFBE && ks <= 0xFFC9) return static_cast<Key>(KeyF1 + (ks - 0xFFBE));
  return KeyNone;
}

int32_t runeFromKeysym(uint32_t ks) {
  // Latin-1 keysyms equal their code points. The gap from 127 to 159 holds control codes, which
  // type nothing.
  if ((ks >= 32 && ks <= 126) || (ks >= 160 && ks <= 255)) return static_cast<int32_t>(ks);
  // Unicode keysyms are the code point plus 0x1000000, so 0x1000100 gives 0x100.
  if (ks >= 0x1000100 && ks <= 0x110FFFF) return static_cast<int32_t>(ks - 0x1000000);
  switch (ks) {
    case 0x20AC:
      return 0x20AC;  // EuroSign
    case 0xFF80:
      return ' ';  // KP_Space
    case 0xFFAA:
      return '*';
    case 0xFFAB:
      return '+';
    case 0xFFAC:
      return ',';
    case 0xFFAD:
      return '-';
    case 0xFFAE:
      return '.';
    case 0xFFAF:
      return '/';
    default:
      break;
  }
  if (ks >= 0xFFB0 && ks <= 0xFFB9) return static_cast<int32_t>('0' + (ks - 0xFFB0));
  return 0;
}

// Alt is read from Mod1 and Meta from Mod4 by convention; the other Mod bits are dropped.
Modifiers modsFromState(uint32_t state) {
  Modifiers m = 0;
  if (state & x11ShiftMask) m |= ModShift;
  if (state & x11ControlMask) m |= ModControl;
  if (state & x11Mod1Mask) m |= ModAlt;
  if (state & x11Mod4Mask) m |= ModMeta;
  if (state & x11LockMask) m |= ModCapsLock;
  return m;
}

}  // namespace tessel::native
