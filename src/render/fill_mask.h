// The fill's coverage mask on the GPU: one R8 texture over the rectangle of output px that
// the masked units reach, texel (i, j) the coverage of pixel (rect.x + i, rect.y + j), y up.
// Name 0 means no mask. Render thread, context current.
#pragma once

#include "gpu/gpu_objects.h"
#include "scene/fill_coverage.h"

struct FillMask {
  fx::GpuTexture texture;  // GL_R8; empty when no unit is masked or GL refused it
  PixelRect rect;          // output px the texture covers; empty with the texture

  // Rasterises the masked units of the plan band by band and uploads each band as it is
  // done, reusing the texture when the rectangle keeps its size. False, leaving no texture,
  // when the plan masks nothing or the texture cannot be made (larger than the GL limit, out
  // of memory): the masked units then go unfilled.
  bool create(const PrimitiveSet& prims, const FillPlan& plan, CoverageScratch& scratch);
  // Deletes the texture; safe when there is none.
  void release();
};
