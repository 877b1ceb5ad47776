// The editor view of the Painted and Leaky stand-in modules: a 60 x 40 view
// (times its content scale factor) that puts a child window into the host's
// X11 window and paints four coloured quadrants on each timer tick of the
// host's run loop: red top left, green top right, blue bottom left, white
// bottom right. Until the first tick the child shows dark grey.
// The Leaky view forgets to unregister its timer on removed.
#pragma once

#include "vst3/vst3.h"

vst3::IPlugView* FakeCreateView(vst3::FIDString name, bool leaky);
