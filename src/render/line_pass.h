// The line pass: one instanced quad per line primitive, drawn with the line program chosen
// for the frame's style and scene (a cached specialised variant, or the general program),
// the style record packed into one uniform array. Render thread, context current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/shader_program.h"
#include "render/line_program.h"
#include "render/line_style.h"
#include "render/scene_gpu.h"

// The mapping of the current viewport onto a scene laid out at layoutWidth x layoutHeight px:
// a host that draws into a viewport of another size (or offset) gets the scene stretched
// onto it.
FrameMapping currentFrameMapping(int layoutWidth, int layoutHeight);

// Binds the scene's textures, sets the samplers and the style, and draws the line quads with
// `program`, which must be a line program (general, specialised, or a test's own main).
void drawLineQuads(fx::ShaderProgram& program, const SceneGpu& scene, const LineStyle& style,
                   const FrameMapping& mapping);

class LinePass {
 public:
  // Builds the general program, the fallback of every frame. False when it cannot be built.
  bool create();
  void release();

  // Draws the scene's lines: the glow part, then the lines part (style.part is not read).
  // The blend state is the caller's: premultiplied (1, 1 - source alpha).
  void draw(const SceneGpu& scene, const LineStyle& style, const LineSceneTraits& traits,
            const FrameMapping& mapping);

 private:
  // A line program built with some switches and the frame it last drew.
  struct Variant {
    int key = 0;
    fx::ShaderProgram program;  // empty when the build failed: the general program draws
    uint64_t lastUse = 0;       // frame counter
  };
  // One draw of the quads with the program for this part's record.
  void drawPart(const SceneGpu& scene, const LineStyle& partStyle, const LineSceneTraits& traits,
                const FrameMapping& mapping);
  // The cached program for these switches, built on first use; null when it cannot be built.
  fx::ShaderProgram* variant(const LineVariant& switches);
  void releaseVariants();

  fx::ShaderProgram general_;
  std::vector<std::unique_ptr<Variant>> variants_;  // least recently used go first
  uint64_t frameCount_ = 0;
};
