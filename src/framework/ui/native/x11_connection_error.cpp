/*
 * A single switch turns an xcb connection error code into a fixed phrase; the results are string
 * literals, so callers never free them.
 */
#include "framework/ui/native/x11_connection_error.h"

#include <xcb/xcb.h>

namespace tessel::native {

const char* ConnectionErrorText(int code) {
  switch (code) {
    case XCB_CONN_ERROR:
      return "connection failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "extension not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
      return "request too long";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "invalid display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
      return "file descriptor passing failed";
    default:
      // Zero, which xcb uses for a healthy connection, also ends here, so test for an error first.
      return "unknown connection error";
  }
}

}  // namespace tessel::native
