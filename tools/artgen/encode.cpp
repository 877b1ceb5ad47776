/*
 * Packs artwork in memory: one function encodes RGBA pixels as PNG through libpng, the other wraps
 * bytes in gzip through zlib. On success both replace the output vector's contents; on failure
 * they return false with a message in error. They share no state and can be called in any order.
 */
#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include "artgen.h"

namespace artgen {
namespace {

// libpng delivers its output in pieces; the io pointer is the vector that encodePNG registered.
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void noFlush(png_structp) {}

}  // namespace

bool encodePNG(const Picture& p, Bytes& out, std::string& error) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // png may still be null here, which libpng's destroy function accepts.
    png_destroy_write_struct(&png, nullptr);
    error = "png: out of memory";
    return false;
  }
  // Built before setjmp: a longjmp out of libpng would skip the destructor of a vector created
  // after it.
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    rows[static_cast<std::size_t>(y)] = p.rgba.data() + static_cast<std::size_t>(y) * p.width * 4;
  }
  // libpng's errors land here with a nonzero result; out may then hold part of a PNG.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "png: encoding failed";
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  // Fixed choices, so that the same picture always gives the same bytes.
  png_set_compression_level(png, 9);
  png_set_compression_mem_level(png, 9);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  // sRGB with the gAMA and cHRM values that stand for it.
  png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool gzip(const Bytes& in, Bytes& out, std::string& error) {
  z_stream z{};
  // 16 + MAX_WBITS writes a gzip wrapper; zlib's default header has a zero
  // time stamp and no file name.
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    error = "gzip: init failed";
    return false;
  }
  // deflateBound covers the worst case, so a single Z_FINISH call can complete; any result but
  // Z_STREAM_END counts as failure.
  out.assign(deflateBound(&z, static_cast<uLong>(in.size())) + 32, 0);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) {
    error = "gzip: deflate failed";
    return false;
  }
  return true;
}

}  // namespace artgen
