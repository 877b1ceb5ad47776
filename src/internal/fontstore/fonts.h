// The parsed fallback fonts: one FreeType library and the two Liberation Sans
// faces (Regular at index 0, Bold at index 1), opened from bytes compiled
// into the module. Not thread-safe; the store serialises every use.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "framework/errors/error.h"

namespace tessel::fontstore {

class Fonts {
 public:
  // Opens the two fonts from memory that outlives the result.
  static Result<std::unique_ptr<Fonts>> Open(std::span<const uint8_t> regular,
                                             std::span<const uint8_t> bold);
  // The two faces compiled into the module.
  static Result<std::unique_ptr<Fonts>> OpenBuiltIn();

  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  FT_Face Face(bool bold) const { return faces_[bold ? 1 : 0]; }

 private:
  Fonts() = default;
  FT_Library library_ = nullptr;
  FT_Face faces_[2] = {nullptr, nullptr};
};

// FreeType's text for an error code ("unknown file format").
std::string FreeTypeErrorText(FT_Error err);

}  // namespace tessel::fontstore
