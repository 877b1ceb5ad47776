/*
 * A hand-made keymap stands in for the server's, so the selection rules can be checked without a
 * connection. Synthetic fills the keysym table and then scans a modifier mapping over it; its
 * argument decides what the Lock key means. The tables of cases then look up keycodes under
 * various state masks, and the last two tests check the conversions from keysyms and state masks
 * that need no keymap.
 */
#include "framework/ui/native/x11_keymap.h"

#include <gtest/gtest.h>

namespace tessel::native {
namespace {

constexpr uint32_t Shift = 1, Lock = 2, Control = 4, Mod2 = 16, Mod5 = 128;
constexpr uint32_t KP_Home = 0xFF95, KP_7 = 0xFFB7, EuroSign = 0x20AC, Return = 0xFF0D;

// A small keymap from keycode 8, four keysyms per keycode.
x11Keymap Synthetic(uint32_t lockKeysym) {
  x11Keymap m;
  m.minKeycode = 8;
  m.perCode = 4;
  // Twenty keycodes, 8 to 27, of four columns each. Slots left at zero mean that no keysym is
  // assigned.
  m.syms.assign(4 * 20, 0);
  auto set = [&](int code, std::initializer_list<uint32_t> ks) {
    int i = 0;
    // Places keysyms from column 0 of the key's row: keycode 10 starts at (10 - 8) * 4 = 8.
    // Columns 2 and 3 form the second group.
    for (uint32_t k : ks) m.syms[static_cast<size_t>((code - 8) * 4 + i++)] = k;
  };
  set(10, {'a', 'A'});
  set(11, {'b'});  // second keysym missing: derived by case
  set(12, {'1', '!'});
  set(13, {KP_Home, KP_7});
  set(14, {'e', 'E', EuroSign});
  set(15, {0xE9});        // e acute: Latin-1 pair 0xC9
  set(16, {lockKeysym});  // on Lock
  set(17, {keysymNumLock});
  set(18, {keysymModeSwitch});
  set(20, {0x1000061});  // Unicode keysym of 'a'
  set(21, {Return});
  set(22, {'c', 'C', 'x', 'X'});
  // Shift, Lock, Control, Mod1..Mod5, two keycodes each.
  const uint8_t mods[16] = {50, 0, 16, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 18, 0};
  // Runs last because it reads the keysyms set above. With two keycodes per modifier, entry 2 is
  // Lock (keycode 16), entry 8 is Mod2 (17) and entry 14 is Mod5 (18). Keycode 50 lies outside the
  // table, but it is in the Shift row, which is not scanned.
  m.scanModifiers(mods, 2);
  return m;
}

TEST(X11Keymap, ModifierMappingFindsLockNumLockAndModeSwitch) {
  x11Keymap caps = Synthetic(0xFFE5);
  EXPECT_TRUE(caps.lockIsCaps);
  EXPECT_FALSE(caps.lockIsShift);
  // Num_Lock sits in modifier row 4, so its bit is 1 << 4 = 16; Mode_switch in row 7 gives 128.
  EXPECT_EQ(caps.numLock, Mod2);
  EXPECT_EQ(caps.modeSwitch, Mod5);
  // The same keycode is on Lock, but it now carries Shift_Lock, so only the other flag may be set.
  x11Keymap shiftLock = Synthetic(0xFFE6);
  EXPECT_FALSE(shiftLock.lockIsCaps);
  EXPECT_TRUE(shiftLock.lockIsShift);
}

TEST(X11Keymap, KeysymSelectionFollowsTheCoreProtocolRules) {
  const x11Keymap caps = Synthetic(0xFFE5);
  const x11Keymap shiftLock = Synthetic(0xFFE6);
  // The key on Lock has no keysym, so neither flag is set and the Lock bit must have no effect.
  const x11Keymap noLock = Synthetic(0);
  struct Case {
    const char* name;
    const x11Keymap& map;
    uint32_t code, state, want;
  } cases[] = {
      {"plain", caps, 10, 0, 'a'},
      {"shift", caps, 10, Shift, 'A'},
      {"caps lock", caps, 10, Lock, 'A'},
      {"caps lock with shift upper-cases the second", caps, 12, Shift | Lock, '!'},
      {"caps lock leaves digits", caps, 12, Lock, '1'},
      {"shift lock takes the second", shiftLock, 12, Lock, '!'},
      {"lock without meaning is ignored", noLock, 12, Lock, '1'},
      {"control changes nothing", caps, 10, Control, 'a'},
      {"missing second keysym: lower form", caps, 11, 0, 'b'},
      {"missing second keysym: upper form", caps, 11, Shift, 'B'},
      {"latin-1 pair", caps, 15, Shift, 0xC9},
      {"latin-1 pair under caps lock", caps, 15, Lock, 0xC9},
      {"unicode basic latin pair", caps, 20, Shift, 0x1000041},
      {"non-letter repeats the first", caps, 21, Shift, Return},
      {"num lock takes the keypad second", caps, 13, Mod2, KP_7},
      {"num lock with shift takes the first", caps, 13, Mod2 | Shift, KP_Home},
      {"num lock with shift lock takes the first", shiftLock, 13, Mod2 | Lock, KP_Home},
      {"num lock with caps lock keeps the second", caps, 13, Mod2 | Lock, KP_7},
      {"no num lock: first", caps, 13, 0, KP_Home},
      {"mode switch group 2", caps, 22, Mod5, 'x'},
      {"mode switch group 2 shifted", caps, 22, Mod5 | Shift, 'X'},
      {"mode switch, group 2 with one keysym", caps, 14, Mod5, EuroSign},
      {"mode switch, group 2 one keysym shifted", caps, 14, Mod5 | Shift, EuroSign},
      {"mode switch without group 2 uses group 1", caps, 10, Mod5 | Shift, 'A'},
      {"keycode below the range", caps, 7, 0, 0},
      {"keycode above the range", caps, 200, 0, 0},
  };
  // Both out-of-range keycodes must give 0: 7 is below the first keycode, and 200 would start at
  // entry 768 of a table with 80.
  for (const auto& c : cases) EXPECT_EQ(c.map.keysym(c.code, c.state), c.want) << c.name;
}

TEST(X11Keymap, KeysAndRunesFromKeysyms) {
  struct Case {
    uint32_t ks;
    Key key;
    int32_t rune;
  } cases[] = {
      {' ', KeySpace, ' '},
      {0xFE20, KeyBackTab, 0},
      {0xFF08, KeyBackspace, 0},
      {0xFF09, KeyTab, 0},
      {Return, KeyEnter, 0},
      {0xFF8D, KeyEnter, 0},
      {0xFF1B, KeyEscape, 0},
      {0xFF51, KeyLeft, 0},
      {0xFF96, KeyLeft, 0},
      {0xFF55, KeyPageUp, 0},
      {0xFF9B, KeyPageDown, 0},
      {0xFF9E, KeyInsert, 0},
      {0xFFFF, KeyDelete, 0},
      {0xFF9F, KeyDelete, 0},
      {0xFFBE, KeyF1, 0},
      {0xFFC9, KeyF12, 0},
      {0xFFCA, KeyNone, 0},
      {'a', KeyNone, 'a'},
      {'~', KeyNone, '~'},
      {0x7F, KeyNone, 0},
      {0xA0, KeyNone, 0xA0},
      {0xFF, KeyNone, 0xFF},
      {0x100, KeyNone, 0},
      {0x1000100, KeyNone, 0x100},
      {0x110FFFF, KeyNone, 0x10FFFF},
      {EuroSign, KeyNone, 0x20AC},
      {0xFF80, KeyNone, ' '},
      {0xFFAA, KeyNone, '*'},
      {0xFFAC, KeyNone, ','},
      {0xFFAF, KeyNone, '/'},
      {0xFFB0, KeyNone, '0'},
      {KP_7, KeyNone, '7'},
      {KP_Home, KeyHome, 0},
  };
  // Each keysym goes through both functions, since a key may have a Key, a rune, both (space) or
  // neither. The table includes values just past a range, such as 0xFFCA after F12 and 0x7F after
  // '~'.
  for (const auto& c : cases) {
    EXPECT_EQ(keyFromKeysym(c.ks), c.key) << std::hex << c.ks;
    EXPECT_EQ(runeFromKeysym(c.ks), c.rune) << std::hex << c.ks;
  }
}

TEST(X11Keymap, StateMaskGivesModifiers) {
  // The two masks number their bits differently: Lock is 2 in the state but Caps Lock is 16 in
  // Modifiers, and Mod4's 64 becomes 8.
  EXPECT_EQ(modsFromState(1 | 2 | 4 | 8 | 64),
            ModShift | ModCapsLock | ModControl | ModAlt | ModMeta);
  // Num Lock often sits on Mod2, so leaving these bits out keeps it from looking like a held
  // modifier.
  EXPECT_EQ(modsFromState(16 | 32 | 128), 0);  // Mod2, Mod3, Mod5 have no meaning here
}

}  // namespace
}  // namespace tessel::native
