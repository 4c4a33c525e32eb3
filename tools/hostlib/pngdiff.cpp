// pngdiff A.png B.png: how many pixels of two pictures differ (any channel), and by how much
// at most. Exit 0 when both were read (whatever the count), 2 when one cannot be read. Used
// by scripts/test_wine.sh; the first differing places go to stderr. to compare the Windows module's
// renders with the Linux ones.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostlib/gl_host.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pngdiff A.png B.png\n");
    return 2;
  }
  hostlib::Image a, b;
  std::string error;
  if (!hostlib::readPng(argv[1], &a, &error) || !hostlib::readPng(argv[2], &b, &error)) {
    std::fprintf(stderr, "pngdiff: %s\n", error.c_str());
    return 2;
  }
  if (a.width != b.width || a.height != b.height) {
    std::printf("%zu pixels differ (sizes %dx%d and %dx%d)\n", hostlib::countDifferentPixels(a, b),
                a.width, a.height, b.width, b.height);
    return 0;
  }
  int largest = 0, listed = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
    largest = std::max(largest, d);
    // The first few places, on stderr (x right, y down from the top-left, px).
    if (d > 0 && listed++ < 8)
      std::fprintf(stderr, "  at %zu,%zu: %d %d %d %d against %d %d %d %d\n", (i / 4) % a.width,
                   (i / 4) / a.width, a.rgba[i], a.rgba[i + 1], a.rgba[i + 2], a.rgba[i + 3],
                   b.rgba[i], b.rgba[i + 1], b.rgba[i + 2], b.rgba[i + 3]);
  }
  std::printf("%zu of %d pixels differ (largest channel difference %d)\n",
              hostlib::countDifferentPixels(a, b), a.width * a.height, largest);
  return 0;
}
