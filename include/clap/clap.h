// Our declarations of the CLAP 1.2 binary interface, as much of it as a
// stereo effect with an X11 editor uses.
#pragma once

#include "clap/core.h"
#include "clap/events.h"
#include "clap/ext.h"
