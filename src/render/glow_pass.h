// The glow at half resolution: a wide glow is smooth at every scale below its own width, so
// the glow part of the line pass is drawn into a target of half the viewport's size in each
// direction (a quarter of its fragments) and added back with linear filtering, in the same
// draw as the background where no fill lies between the two. A narrow glow is drawn in the
// frame itself, as the line pass always can. Render thread, context current.
#pragma once

#include "gpu/gpu_objects.h"
#include "gpu/shader_program.h"
#include "render/frame_guard.h"
#include "render/line_pass.h"

class GlowPass {
 public:
  // A glow whose sigma is at least this many viewport px is drawn at half resolution: the
  // linear read-back blurs by about a third of that, where it cannot be seen.
  static constexpr float kHalfResolutionSigma = 3.0f;

  bool create();  // false when the program cannot be built
  void release();

  // Whether this frame's glow goes through the target: glow on, wide enough.
  static bool wanted(const LineStyle& style, const FrameMapping& mapping);

  // Draws the frame's glow into the target, sized from the mapping's viewport, then binds
  // `frame` again. False, with nothing drawn, when the glow is not wanted, the line pass
  // cannot draw yet, or the target cannot be made: the caller then draws the glow in the
  // frame itself. The blend state is the caller's on return.
  bool render(LinePass& lines, const SceneGpu& scene, const LineStyle& style,
              const LineSceneTraits& traits, const FrameMapping& mapping,
              const fx::FrameTarget& frame);

  // One draw over the viewport of the glow last rendered plus inputTexture at `opacity`
  // (nothing of it when inputTexture is 0). With blending off this is the background; with
  // the premultiplied blend the glow alone adds to what is there.
  void draw(GLuint vertexArray, GLuint inputTexture, float maxU, float maxV, float opacity);

  const fx::RenderTarget& target() const { return target_; }

 private:
  fx::ShaderProgram program_;
  fx::RenderTarget target_;
};
