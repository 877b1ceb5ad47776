// Values typed on the command line, in the forms the plug-in shows them.
#pragma once

#include <string>
#include <string_view>

#include "framework/errors/error.h"
#include "host/instance.h"

namespace quarrion::render {

// A value typed for a parameter, as the plug-in took it.
struct ParsedValue {
  double normalized = 0;
  // When the number lies outside the parameter's range and the plug-in took
  // the nearest end instead: one line saying so, naming the range and the
  // value set ("Threshold -80 dB is outside -60.00 dB to 1.00 dB; clamped
  // to -60.00 dB"). Empty otherwise.
  std::string clamped;
};

// The normalized value of `text` for `p`. The plug-in's own parser is asked
// first; a value it refuses is retried in the plain form the parser takes:
// a unit the editor or --list shows is dropped or converted ("-60 dB",
// "500 us", "1.2 ms" for a microsecond control, "1.5 s" for milliseconds,
// "50 %"), and a ratio may be written "1:6" or, as compressors are
// labelled, "6:1". A value refused in every form gives one line that names
// the parameter's range and an example; it is a usage error (render.h).
tessel::Result<ParsedValue> ParseSetting(const host::Instance& instance, const host::Parameter& p,
                                         std::string_view text);

}  // namespace quarrion::render
