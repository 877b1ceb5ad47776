// The dial artwork as cairo drawing: a dark knurled knob with a bevelled cap
// and a dot pointer, casting a soft shadow onto a brass scale. The pointer
// sweeps 300 degrees clockwise, from seven o'clock (position 0) through
// twelve to five (position 1); the strips differ only in their scale ring.
//
// quarrion-artgen draws the embedded 64 x 64 strips with it, and the editor
// draws its frames with it at the window's resolution.
#pragma once

#include <cairo.h>

namespace quarrion::bass {

// The scale ring of a strip, in strip order.
enum class bassDialRing { General = 0, Balance = 1, Threshold = 2 };

// Draws one dial at travel `position` (0..1) into the 64 x 64 square at the
// origin of `cr`'s user space, over what is there (the strips start from
// transparent). Scale the context to draw it at another size.
void drawBassDial(cairo_t* cr, bassDialRing ring, double position);

}  // namespace quarrion::bass
