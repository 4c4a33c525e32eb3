// The largest grid through the module: every one of its 64 x 64 cells shows its own outline.
#include <gtest/gtest.h>

#include <string>

#include "render_fixture.h"

namespace render_test {
namespace {

TEST(GridCells, EveryCellOfTheLargestGridIsDrawn) {
  // 320 x 320 px: cells of 5 x 5 px, each with an outer line 2 px deep inside its edges; the
  // other two lines lie deeper than half a cell and show nowhere.
  constexpr int kSide = 320, kCells = 64, kCell = kSide / kCells;
  RenderHost host;
  std::string error;
  ASSERT_TRUE(host.open(&error, kSide, kSide)) << error;
  host.plainLines();
  ASSERT_TRUE(host.set("Slices", 1));  // "Grid"
  ASSERT_TRUE(host.set("Grid Columns", kCells));
  ASSERT_TRUE(host.set("Grid Rows", kCells));
  ASSERT_TRUE(host.set("Outer Thickness", 2));
  ASSERT_TRUE(host.set("Outer Distance", 0));
  const hostlib::Image image = host.frameAndRead();
  ASSERT_EQ(image.width, kSide);
  dumpPicture(image, "grid 64x64");
  int missing = 0, filled = 0;
  std::string first;
  for (int row = 0; row < kCells; ++row)
    for (int column = 0; column < kCells; ++column) {
      // The cell's lower-left pixel (0.5 px deep: in the line) and its middle (2.5 px deep:
      // beyond it), output px from the bottom left.
      const int x = column * kCell, y = row * kCell;
      const Pixel corner = pixelAt(image, x, y);
      const Pixel middle = pixelAt(image, x + kCell / 2, y + kCell / 2);
      if (corner.r != 255 || corner.a != 255) {
        if (missing++ == 0) first = std::to_string(column) + ", " + std::to_string(row);
      }
      filled += middle.a != 0 ? 1 : 0;
    }
  EXPECT_EQ(missing, 0) << "cells without their line, first (column, row from the bottom): "
                        << first;
  EXPECT_EQ(filled, 0);
}

}  // namespace
}  // namespace render_test
