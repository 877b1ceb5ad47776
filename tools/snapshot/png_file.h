// PNG output of straight RGBA images.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "framework/errors/error.h"

namespace quarrion::snapshot {

// Writes width x height R, G, B, A pixels to `path`. The file is written
// beside it first and renamed into place, so a failure leaves an existing
// file as it was.
tessel::Result<void> WritePNG(const std::string& path, std::span<const uint8_t> rgba, int width,
                              int height);

}  // namespace quarrion::snapshot
