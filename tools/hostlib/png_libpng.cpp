// PNG files through libpng (Linux); the Windows build uses png_codec instead (png_own.cpp),
// since Debian has no libpng for mingw.
#include <png.h>

#include "hostlib/gl_host.h"
#include "hostlib/gl_host_internal.h"

namespace hostlib {

// Works in two steps: the begin call reads the header and fills width and height, then the finish
// call decodes into a local picture of that size. It moves into `out` only after both succeed, so
// a failed read leaves the caller's picture as it was.
bool readPng(const std::string& path, Image* out, std::string* error) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    detail::setError(error, path + ": " + image.message);
    return false;
  }
  // Set after the header is read and before the pixels, this makes libpng expand grey, palette and
  // opaque files to four channels.
  image.format = PNG_FORMAT_RGBA;
  Image result(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) {
    detail::setError(error, path + ": " + image.message);
    png_image_free(&image);
    return false;
  }
  *out = std::move(result);
  return true;
}

bool writePng(const std::string& path, const Image& picture, std::string* error) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // The second 0 is the row stride and means tightly packed rows, top row first.
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
    detail::setError(error, path + ": " + image.message);
    return false;
  }
  return true;
}

}  // namespace hostlib
