// The editor tests' count of operator new calls (defined once, in
// editor_caption_raster_test.cpp, which replaces the global operator).
#pragma once

namespace editortest {

// countAllocations(true) starts counting from zero; countAllocations(false)
// stops and returns the number counted.
long countAllocations(bool arm);

}  // namespace editortest
