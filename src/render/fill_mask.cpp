/*
 * Turns the plan's masked units into a coverage texture and a list of the tiles worth drawing.
 * Coverage arrives in bands through a callback, which uploads the rows and scans the same bytes
 * for tiles, so no full-size copy is kept here. The tile corners go to the GPU only after the last
 * band.
 */
#include "render/fill_mask.h"

#include <algorithm>

using fx::gl;

bool FillMask::create(const PrimitiveSet& prims, const FillPlan& plan, CoverageScratch& scratch) {
  const PixelRect& r = plan.maskRect;
  // Each failure path releases everything, so a mask from earlier geometry cannot be drawn by
  // mistake.
  if (r.empty()) {
    release();
    return false;
  }
  GLint maxSize = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (r.width > maxSize || r.height > maxSize) {
    release();
    return false;
  }
  if (texture.name == 0 || texture.width != r.width || texture.height != r.height) {
    // Every row is written below: no contents to allocate with.
    if (!texture.create(r.width, r.height, GL_R8, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RED,
                        GL_UNSIGNED_BYTE)) {
      release();
      return false;
    }
  }
  if (tiles.vertexArray == 0 && !tiles.setup({2}, 1)) {
    release();
    return false;
  }
  rect = r;
  tileCorners_.clear();
  // Band rows are a multiple of 4 bytes apart: the default unpack alignment reads them.
  gl.BindTexture(GL_TEXTURE_2D, texture.name);
  rasteriseCoverage(
      prims, plan.maskedUnit, r, scratch,
      [&](int32_t firstRow, int32_t rows, int32_t stride, const uint8_t* bytes) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, r.width, rows, GL_RED, GL_UNSIGNED_BYTE,
                         bytes);
        for (int32_t x0 = 0; x0 < r.width; x0 += kMaskTile) {
          // The last tile is cut at the texture's edge, or the scan would read past the row's used
          // bytes.
          const int32_t x1 = std::min(x0 + kMaskTile, r.width);
          bool any = false;
          for (int32_t row = 0; row < rows && !any; ++row) {
            const uint8_t* line = bytes + size_t(row) * size_t(stride);
            any = std::any_of(line + x0, line + x1, [](uint8_t v) { return v; });
          }
          if (any)
            tileCorners_.insert(tileCorners_.end(), {float(r.x + x0), float(r.y + firstRow)});
        }
      });
  gl.BindTexture(GL_TEXTURE_2D, 0);
  // Two floats make one instance: 6 floats are 3 tiles.
  tiles.upload(tileCorners_.data(), int(tileCorners_.size() / 2));
  return true;
}

void FillMask::release() {
  texture.release();
  tiles.release();
  rect = PixelRect{};
}
