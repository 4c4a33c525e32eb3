// The fill's coverage mask on the GPU: one R8 texture over the rectangle of output px that
// the masked units reach, texel (i, j) the coverage of pixel (rect.x + i, rect.y + j), y up,
// and the tiles of kMaskTile x kMaskTile px that hold any coverage, one instance each: the
// draw touches only those, so a mask spread over the frame costs what its outlines cover.
// Name 0 means no mask. Render thread, context current.
#pragma once

#include <vector>

#include "gpu/gpu_objects.h"
#include "scene/fill_coverage.h"

// Px per tile side: one rasteriser band high.
constexpr int kMaskTile = kCoverageBandRows;

struct FillMask {
  fx::GpuTexture texture;  // GL_R8; empty when no unit is masked or GL refused it
  PixelRect rect;          // output px the texture covers; empty with the texture
  // Per instance: the lower-left corner of a tile with coverage (output px, one vec2).
  fx::InstanceBuffer tiles;

  // Rasterises the masked units of the plan band by band and uploads each band as it is
  // done, reusing the texture when the rectangle keeps its size. False, leaving no texture,
  // when the plan masks nothing or the texture cannot be made (larger than the GL limit, out
  // of memory): the masked units then go unfilled.
  bool create(const PrimitiveSet& prims, const FillPlan& plan, CoverageScratch& scratch);
  // Deletes the texture and the tiles; safe when there are none.
  void release();

 private:
  std::vector<float> tileCorners_;  // kept between builds
};
