// pngdiff A.png B.png: how many pixels of two pictures differ (any channel), and by how much
// at most. Exit 0 when both were read (whatever the count), 2 when one cannot be read. Used
// by scripts/test_wine.sh to compare the Windows module's renders with the Linux ones.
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
  int largest = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i)
    largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  std::printf("%zu of %d pixels differ (largest channel difference %d)\n",
              hostlib::countDifferentPixels(a, b), a.width * a.height, largest);
  return 0;
}
