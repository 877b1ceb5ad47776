/*
 * Checks that the buffer exactly fits the given size, encodes it with libpng's simplified API into
 * a temporary file, and renames that over the target.
 */
#include "snapshot/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quarrion::snapshot {

using tessel::Error;
using tessel::Fail;

tessel::Result<void> WritePNG(const std::string& path, std::span<const uint8_t> rgba, int width,
                              int height) {
  const std::string where = "write " + path;
  if (width < 1 || height < 1 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    return Fail(Error::New(where + ": no image to write"));
  }
  // Sharing the target's directory keeps the rename within one file system; the process id keeps
  // parallel runs apart.
  const std::string temp = path + ".partial-" + std::to_string(::getpid());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, temp.c_str(), 0, rgba.data(), width * 4, nullptr)) {
    std::remove(temp.c_str());
    return Fail(Error::New(where + ": " + image.message));
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved first, as remove may overwrite errno.
    const int err = errno;
    std::remove(temp.c_str());
    return Fail(Error::New(where + ": " + std::strerror(err)));
  }
  return {};
}

}  // namespace quarrion::snapshot
