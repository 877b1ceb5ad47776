/*
 * Opens the two embedded fonts with FreeType and turns its error codes into text. Open fills the
 * object step by step and returns at the first failure, leaving the destructor to free what was
 * opened by then.
 */
#include "internal/fontstore/fonts.h"

#include <string_view>

#include "framework/format/format.h"

// The Liberation Sans files, compiled in by the build (quarrion_embed).
extern const unsigned char quarrion_liberation_sans_regular[];
extern const std::size_t quarrion_liberation_sans_regular_size;
extern const unsigned char quarrion_liberation_sans_bold[];
extern const std::size_t quarrion_liberation_sans_bold_size;

namespace tessel::fontstore {

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// FreeType's own table of error texts, expanded from its error list.
// clang-format off
#undef FTERRORS_H_
// With its include guard cleared, the header expands again through these macros: it supplies the
// rows, and the end macro adds a row with null text and closes the array.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
constexpr ErrorText kErrorTexts[] =
#include FT_ERRORS_H
// clang-format on

}  // namespace

std::string FreeTypeErrorText(FT_Error err) {
  for (const ErrorText& e : kErrorTexts) {
    // The closing row has no text, and a null pointer must not reach std::string.
    if (e.text != nullptr && e.code == err) return e.text;
  }
  return "freetype error " + format::Int(err);
}

Result<std::unique_ptr<Fonts>> Fonts::Open(std::span<const uint8_t> regular,
                                           std::span<const uint8_t> bold) {
  std::unique_ptr<Fonts> fonts(new Fonts());
  if (FT_Error err = FT_Init_FreeType(&fonts->library_)) {
    // Keeps the destructor from passing a library that never initialised to FT_Done_FreeType.
    fonts->library_ = nullptr;
    return Fail(Error::New("fontstore: init font library: " + FreeTypeErrorText(err)));
  }
  const std::span<const uint8_t> data[2] = {regular, bold};
  const std::string_view names[2] = {"Liberation Sans Regular", "Liberation Sans Bold"};
  for (int i = 0; i < 2; ++i) {
    FT_Error err = FT_New_Memory_Face(fonts->library_, data[i].data(),
                                      static_cast<FT_Long>(data[i].size()), 0, &fonts->faces_[i]);
    // A font with only bitmap sizes parses without error, so it is turned away here as a format
    // error.
    if (err == 0 && !FT_IS_SCALABLE(fonts->faces_[i])) err = FT_Err_Invalid_File_Format;
    if (err) {
      // Returning destroys fonts, which frees the library and, when Bold fails, the Regular face
      // with it.
      return Fail(
          Error::New("fontstore: parse " + std::string(names[i]) + ": " + FreeTypeErrorText(err)));
    }
  }
  return fonts;
}

Result<std::unique_ptr<Fonts>> Fonts::OpenBuiltIn() {
  return Open({quarrion_liberation_sans_regular, quarrion_liberation_sans_regular_size},
              {quarrion_liberation_sans_bold, quarrion_liberation_sans_bold_size});
}

Fonts::~Fonts() {
  // The library frees its faces and their sizes with it.
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

}  // namespace tessel::fontstore
