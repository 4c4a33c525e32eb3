// The fill pass: the slice interiors in one colour. Units that are plain boxes (an oriented
// rectangle with sharp corners) are drawn as one instanced quad each; every other unit comes
// from the coverage mask, one instanced quad per mask tile that holds coverage. Render thread,
// context current.
#pragma once

#include <cstdint>

#include "gpu/shader_program.h"
#include "render/fill_mask.h"
#include "render/line_style.h"
#include "render/scene_gpu.h"

class SceneBuilder;

class FillPass {
 public:
  bool create();  // false when a program cannot be built
  void release();
  // Brings the coverage mask up to the scene's geometry: it is rasterised and uploaded only
  // when the geometry was rebuilt since the last mask, so only frames that show the fill pay
  // for it, and those once per geometry change.
  void prepare(const SceneBuilder& scene);
  // Draws every box in `colour` (straight RGB, opacity in a) over a viewport of viewWidth x
  // viewHeight px, grow (px) added to both half sizes, then the mask of the last prepare.
  // The blend state is the caller's.
  void draw(const SceneGpu& scene, const Rgba& colour, float viewWidth, float viewHeight,
            float grow = 0.0f);
  fx::ShaderProgram& program() { return program_; }
  const FillMask& mask() const { return mask_; }

 private:
  fx::ShaderProgram program_;
  fx::ShaderProgram maskProgram_;
  FillMask mask_;
  CoverageScratch scratch_;
  uint64_t maskGeometry_ = 0;  // geometry build the mask was made from
  bool maskMade_ = false;      // false: the next prepare builds the mask
};
