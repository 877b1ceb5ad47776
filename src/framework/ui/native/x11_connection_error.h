// Why an X connection broke, in words: the texts of the codes that
// xcb_connection_has_error answers.
#pragma once

namespace tessel::native {

// "connection failed", "no such screen", ...; "unknown connection error" for
// a code xcb does not list. A static text.
const char* ConnectionErrorText(int code);

}  // namespace tessel::native
