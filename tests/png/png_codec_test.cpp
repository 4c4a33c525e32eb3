// The PNG codec that the Windows test host and preview tool use: files other programs write
// decode to the pixels their formulas give, our files read back exactly (also through the
// platform's readPng), and damaged or unsupported files are refused without a crash.
#include "hostlib/png_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "hostlib/gl_host.h"

namespace {

using hostlib::Image;
namespace png = hostlib::png;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(MAROVESQUE_FIXTURES "/png/") + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct DecodeCase {
  const char* file;
  int width, height;
  // Expected RGBA of pixel (x, y), as tests/fixtures/png/make_png_fixtures.py wrote it.
  std::function<void(int x, int y, std::uint8_t* rgba)> expect;
};

TEST(PngCodec, DecodesWhatOtherWritersProduce) {
  const DecodeCase cases[] = {
      {"rgba8_filters.png", 37, 11,  // dynamic Huffman, all five row filters, split IDAT
       [](int x, int y, std::uint8_t* e) {
         e[0] = std::uint8_t(x * 7), e[1] = std::uint8_t(y * 23), e[2] = std::uint8_t(x * y),
         e[3] = std::uint8_t(255 - x);
       }},
      {"rgb16.png", 5, 4,  // 16-bit samples keep their high byte
       [](int x, int y, std::uint8_t* e) {
         e[0] = std::uint8_t(x * 40 + y), e[1] = std::uint8_t(y * 60), e[2] = 200, e[3] = 255;
       }},
      {"palette4_trns.png", 9, 3,  // packed indices, transparency for the first entries
       [](int x, int y, std::uint8_t* e) {
         const int i = (x + y) % 16;
         static const std::uint8_t kAlpha[3] = {0, 100, 200};
         e[0] = std::uint8_t(i * 16), e[1] = std::uint8_t(255 - i * 16), e[2] = 7,
         e[3] = i < 3 ? kAlpha[i] : 255;
       }},
      {"gray1_fixed.png", 10, 2,  // 1-bit grey, fixed Huffman codes
       [](int x, int y, std::uint8_t* e) {
         e[0] = e[1] = e[2] = ((x + y) & 1) ? 255 : 0, e[3] = 255;
       }},
      {"gray_alpha8.png", 6, 6,
       [](int x, int y, std::uint8_t* e) {
         e[0] = e[1] = e[2] = std::uint8_t(x * 40), e[3] = std::uint8_t(y * 50);
       }},
  };
  for (const DecodeCase& c : cases) {
    Image image;
    std::string error;
    ASSERT_TRUE(png::decode(fixture(c.file), &image, &error)) << c.file << ": " << error;
    ASSERT_EQ(image.width, c.width) << c.file;
    ASSERT_EQ(image.height, c.height) << c.file;
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        std::uint8_t e[4];
        c.expect(x, y, e);
        wrong += std::memcmp(e, image.pixel(x, y), 4) != 0;
      }
    EXPECT_EQ(wrong, 0) << c.file;
  }
}

TEST(PngCodec, OwnFilesReadBackExactlyThroughThePlatformReader) {
  Image picture;
  // Wide enough that the image data spans several stored blocks (65535 bytes each).
  ASSERT_TRUE(hostlib::makePattern("gradient", 301, 97, &picture));
  picture.pixel(5, 5)[3] = 17;  // a transparent pixel survives too
  const std::string bytes = png::encode(picture);
  Image back;
  ASSERT_TRUE(png::decode(bytes, &back));
  EXPECT_EQ(back, picture);

  // readPng is libpng on Linux and this codec on Windows: both read our files.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("png_codec_" + std::to_string(std::random_device()()) + ".png");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string error;
  Image read;
  ASSERT_TRUE(hostlib::readPng(path.string(), &read, &error)) << error;
  EXPECT_EQ(read, picture);
  // And writePng's files (compressed by libpng on Linux) decode here.
  ASSERT_TRUE(hostlib::writePng(path.string(), picture, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_TRUE(png::decode(written, &back, &error)) << error;
  EXPECT_EQ(back, picture);
  std::filesystem::remove(path);
}

TEST(PngCodec, RefusesDamagedAndUnsupportedFiles) {
  Image picture;
  ASSERT_TRUE(hostlib::makePattern("bars", 20, 10, &picture));
  const std::string good = png::encode(picture);
  const std::size_t idatData = good.find("IDAT") + 4;
  std::string badCrc = good;
  badCrc[idatData + 20] ^= 1;  // a pixel byte: the chunk CRC no longer matches
  std::string badAdler = good;
  {
    // Same change with the chunk CRC fixed: only zlib's Adler-32 notices.
    badAdler[idatData + 20] ^= 1;
    const std::uint32_t length =
        (std::uint8_t(good[idatData - 8]) << 24) | (std::uint8_t(good[idatData - 7]) << 16) |
        (std::uint8_t(good[idatData - 6]) << 8) | std::uint8_t(good[idatData - 5]);
    const std::uint32_t crc = png::crc32(
        reinterpret_cast<const std::uint8_t*>(badAdler.data()) + idatData - 4, length + 4);
    for (int i = 0; i < 4; ++i) badAdler[idatData + length + i] = char(crc >> (24 - 8 * i));
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a PNG", "GIF89a..."},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut before IEND", good.substr(0, good.size() - 12)},
      {"chunk CRC", badCrc},
      {"Adler-32", badAdler},
      {"interlaced", fixture("interlaced.png")},
  };
  for (const auto& c : cases) {
    Image out;
    std::string error;
    EXPECT_FALSE(png::decode(c.bytes, &out, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Every truncation of a compressed file fails cleanly (no reads past the end).
  const std::string compressed = fixture("rgba8_filters.png");
  for (std::size_t n = 0; n < compressed.size(); n += 7) {
    Image out;
    EXPECT_FALSE(png::decode(compressed.substr(0, n), &out)) << n;
  }
}

}  // namespace
