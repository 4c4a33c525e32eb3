// PNG files through our own codec (png_codec.h): the Windows build's readPng and writePng.
// Paths are UTF-8; std::filesystem turns them into the platform's wide names.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hostlib/gl_host.h"
#include "hostlib/gl_host_internal.h"
#include "hostlib/png_codec.h"

namespace hostlib {

bool readPng(const std::string& path, Image* out, std::string* error) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) {
    detail::setError(error, path + ": cannot open");
    return false;
  }
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string reason;
  if (!png::decode(bytes, out, &reason)) {
    detail::setError(error, path + ": " + reason);
    return false;
  }
  return true;
}

bool writePng(const std::string& path, const Image& image, std::string* error) {
  // Checked before the file is opened, because opening truncates it: a bad picture leaves an
  // existing file untouched. A 2x3 picture must carry 24 bytes.
  if (image.width < 1 || image.height < 1 ||
      image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
    detail::setError(error, path + ": empty or inconsistent picture");
    return false;
  }
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  const std::string bytes = png::encode(image);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  file.close();
  // One test covers all the steps above: a failed open, a short write and data that close() could
  // not flush each leave the stream in a failed state.
  if (!file) {
    detail::setError(error, path + ": cannot write");
    return false;
  }
  return true;
}

}  // namespace hostlib
