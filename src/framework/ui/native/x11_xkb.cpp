#include "framework/ui/native/x11_xkb.h"

// xcb's XKB header is C: one of its fields is named `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace tessel::native {

std::unique_ptr<x11Xkb> x11Xkb::load(xcb_connection_t* c) {
  if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                   nullptr))
    return nullptr;
  std::unique_ptr<x11Xkb> x(new x11Xkb);
  // The keymap comes from the server whole: no include paths, and no
  // environment variables read.
  x->context_ = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                               XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!x->context_) return nullptr;
  xkb_context_set_log_level(x->context_, XKB_LOG_LEVEL_CRITICAL);
  x->device_ = xkb_x11_get_core_keyboard_device_id(c);
  if (x->device_ < 0 || !x->reload(c)) return nullptr;
  // An XKB client gets no core MappingNotify: it asks for XKB's own.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id);
  if (ext && ext->present) {
    x->firstEvent_ = ext->first_event;
    constexpr uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                               XCB_XKB_MAP_PART_MODIFIER_MAP |
                               XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                               XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    xcb_xkb_select_events_aux(
        c, static_cast<xcb_xkb_device_spec_t>(x->device_),
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY, 0, 0, parts, parts,
        &details);
  }
  return x;
}

x11Xkb::~x11Xkb() {
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(context_);
}

bool x11Xkb::reload(xcb_connection_t* c) {
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(context_, c, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return false;
  xkb_state* state = xkb_state_new(keymap);
  if (!state) {
    xkb_keymap_unref(keymap);
    return false;
  }
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = state;
  return true;
}

bool x11Xkb::changes(const xcb_generic_event_t* ev) const {
  if (firstEvent_ == 0 || (ev->response_type & 0x7F) != firstEvent_) return false;
  const uint8_t kind = ev->pad0;  // XKB's own event type
  return kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY;
}

x11Xkb::key x11Xkb::lookup(uint32_t keycode, uint32_t state) {
  // The event's state is the whole truth for this key: the eight core
  // modifiers are the keymap's first eight, the layout sits in bits 13-14.
  xkb_state_update_mask(state_, state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
  key k;
  k.keysym = xkb_state_key_get_one_sym(state_, keycode);
  k.rune = static_cast<int32_t>(xkb_state_key_get_utf32(state_, keycode));
  return k;
}

}  // namespace tessel::native
