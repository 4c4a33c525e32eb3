// A small PNG codec of our own, for the Windows build of the test host and the preview tool
// (Debian ships no libpng for mingw). It writes RGBA8 files whose image data sits in stored
// (uncompressed) deflate blocks: larger files, but every reader accepts them and no
// compressor is needed. It reads what other programs write: every colour type, bit depths
// 1 to 16 as the format allows them, palettes with transparency, all five row filters and
// full inflate (stored, fixed and dynamic Huffman blocks). Interlaced (Adam7) files are
// refused. Checksums (chunk CRCs, zlib's Adler-32) are verified.
#pragma once

#include <cstdint>
#include <string>

#include "hostlib/gl_host.h"

namespace hostlib::png {

// Largest width or height accepted by the decoder (px): a guard against hostile headers.
inline constexpr std::uint32_t kMaxSide = 16384;

// The bytes of a PNG file holding `image` (rows top first, RGBA8).
std::string encode(const Image& image);

// Decodes the bytes of a PNG file into RGBA8 (16-bit samples keep their high byte; grey and
// palette pictures are expanded; alpha is 255 where the file has none). False with a reason
// in `error` for anything malformed or unsupported.
bool decode(const std::string& bytes, Image* out, std::string* error = nullptr);

// CRC-32 as PNG chunks use it (polynomial 0xEDB88320, initial and final inversion).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace hostlib::png
