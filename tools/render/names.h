// Parameter names typed on the command line.
#pragma once

#include <string_view>

#include "framework/errors/error.h"
#include "host/instance.h"

namespace quarrion::render {

// The parameter `name` stands for: its ID, its title or short title (case
// does not matter), or a word of one title alone, as the editor captions a
// dial ("Frequency" for "Split Frequency"). An unknown name is refused with
// the closest titles and a pointer to --list; a word of several titles with
// those titles. Both refusals are usage errors (render.h).
tessel::Result<const host::Parameter*> FindParameter(const host::Instance& instance,
                                                     std::string_view name);

// Case-insensitive edit distance (insertions, deletions, substitutions and
// swaps of neighbours), for the closest names.
size_t Distance(std::string_view a, std::string_view b);

}  // namespace quarrion::render
