// The keyboard as the server's XKB extension describes it, read through
// xkbcommon: every layout and level (AltGr included) and the text a key
// types, legacy keysyms of any script included. One per window connection;
// nothing of it is process-wide.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace tessel::native {

class x11Xkb {
 public:
  // Sets up XKB on the connection and loads the core keyboard's keymap
  // (round trips); null when the server offers no XKB.
  static std::unique_ptr<x11Xkb> load(xcb_connection_t* c);
  ~x11Xkb();
  x11Xkb(const x11Xkb&) = delete;
  x11Xkb& operator=(const x11Xkb&) = delete;

  // Loads the keymap again after the server's mapping changed (round
  // trips); false, with the old one kept, when that failed.
  bool reload(xcb_connection_t* c);
  // The event says the keyboard's mapping changed (a new keyboard or
  // keymap, as setxkbmap makes).
  bool changes(const xcb_generic_event_t* ev) const;

  struct key {
    uint32_t keysym = 0;
    int32_t rune = 0;  // the code point typed, 0 if none
  };
  // The keysym and text of `keycode` in the X11 event state `state`, whose
  // low byte holds the modifiers and bits 13 and 14 the layout.
  key lookup(uint32_t keycode, uint32_t state);

 private:
  x11Xkb() = default;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  int32_t device_ = -1;
  uint8_t firstEvent_ = 0;  // the XKB extension's event code
};

}  // namespace tessel::native
