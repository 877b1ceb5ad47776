// Values typed on the command line, in the forms the plug-in shows them.
#pragma once

#include <string_view>

#include "framework/errors/error.h"
#include "host/instance.h"

namespace quarrion::render {

// The normalized value of `text` for `p`. The plug-in's own parser is asked
// first; a value it refuses is retried in the plain form the parser takes:
// a unit the editor or --list shows is dropped or converted ("-60 dB",
// "500 us", "1.2 ms" for a microsecond control, "1.5 s" for milliseconds,
// "50 %"), and a ratio may be written "1:6". A value refused in every form
// gives one line that names the parameter's range and an example.
tessel::Result<double> ParseSetting(const host::Instance& instance, const host::Parameter& p,
                                    std::string_view text);

}  // namespace quarrion::render
