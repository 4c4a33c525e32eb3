// The fill pass: one instanced quad per slice box in one colour. Render thread, context
// current.
#pragma once

#include "gpu/shader_program.h"
#include "render/line_style.h"
#include "render/scene_gpu.h"

class FillPass {
 public:
  bool create();  // false when the program cannot be built
  void release();
  // Draws every box in `colour` (straight RGB, opacity in a) over a viewport of viewWidth x
  // viewHeight px; grow (px) is added to both half sizes. The blend state is the caller's.
  void draw(const SceneGpu& scene, const Rgba& colour, float viewWidth, float viewHeight,
            float grow = 0.0f);
  fx::ShaderProgram& program() { return program_; }

 private:
  fx::ShaderProgram program_;
};
