#include "render/fill_mask.h"

using fx::gl;

bool FillMask::create(const PrimitiveSet& prims, const FillPlan& plan, CoverageScratch& scratch) {
  const PixelRect& r = plan.maskRect;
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
  rect = r;
  // Band rows are a multiple of 4 bytes apart: the default unpack alignment reads them.
  gl.BindTexture(GL_TEXTURE_2D, texture.name);
  rasteriseCoverage(prims, plan.maskedUnit, r, scratch,
                    [&](int32_t firstRow, int32_t rows, int32_t, const uint8_t* bytes) {
                      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, r.width, rows, GL_RED,
                                       GL_UNSIGNED_BYTE, bytes);
                    });
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return true;
}

void FillMask::release() {
  texture.release();
  rect = PixelRect{};
}
