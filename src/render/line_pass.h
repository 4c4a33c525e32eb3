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
// The same for the quads of primitives [first, first + count) only.
void drawLineQuads(fx::ShaderProgram& program, const SceneGpu& scene, const LineStyle& style,
                   const FrameMapping& mapping, int first, int count);

class LinePass {
 public:
  // Specialised programs kept per instance: every switch set that the looks and the defaults
  // reach over one scene, both parts and the runs of units that leave lines out or whose
  // lists are of the other class, with room for a change of scene traits (a test counts them
  // against this). Beyond it the least recently used goes.
  static constexpr size_t kMaxVariants = 64;
  // Runs of units whose lines fit alike drawn with programs of their own, at most this many
  // per part: beyond it the part is one draw.
  static constexpr size_t kMaxRuns = 16;

  // Issues the build of the general program, the fallback of every frame, without waiting
  // for it; nothing happens when it is issued already. False when it cannot be issued.
  bool create();
  void release();

  // A frame's draws go: beginFrame, then drawGlow (all glow under all lines: light only,
  // alpha 0, over quads that reach as far as the glow), then drawLines (quads that reach only
  // as far as the lines). The blend state is the caller's: premultiplied (1, 1 - source
  // alpha). Nothing ever waits for a build: no lines until the general program is linked,
  // and the general program for a part whose specialised program is not linked yet.

  // Counts the frame and asks the builds issued earlier whether they are done.
  void beginFrame();
  // The general program is linked and the scene's grid is uploaded: the draws draw.
  bool ready(const SceneGpu& scene) const;
  // The glow part of every line (style.part is not read); nothing when the glow amount is 0.
  void drawGlow(const SceneGpu& scene, const LineStyle& style, const LineSceneTraits& traits,
                const FrameMapping& mapping);
  // The lines part (style.part is not read).
  void drawLines(const SceneGpu& scene, const LineStyle& style, const LineSceneTraits& traits,
                 const FrameMapping& mapping);

 private:
  // Consecutive units that leave out the same lines and whose lists are of one class:
  // primitives [first, end), their deepest fits.
  struct Run {
    int first = 0;
    int end = 0;
    int nothing = 0;         // linesAddingNothing
    int listClass = 0;       // ListClass (scene/neighbour_lists.h)
    bool sharpEnds = false;  // some straight side of its units ends at a sharp corner
    DeepestFits fits;
  };
  std::vector<Run> runs_;  // scratch of drawPart, kept between frames

  // A line program built with some switches and the frame it last drew.
  struct Variant {
    int key = 0;
    fx::ShaderProgram program;  // pending or failed: the general program draws
    uint64_t lastUse = 0;       // frame counter
    uint64_t issued = 0;        // frame counter of the frame that issued its build
  };
  // One draw of the quads with the program for this part's record.
  void drawPart(const SceneGpu& scene, const LineStyle& partStyle, const LineSceneTraits& traits,
                const FrameMapping& mapping);
  // The cached program for these switches once it is linked; null until then (its build is
  // issued on first use when mayIssue) and when it cannot be built.
  fx::ShaderProgram* variant(const LineVariant& switches);
  // Asks the builds issued in earlier frames whether they are done.
  void pollBuilds();
  bool mayIssue() const;
  // The quads of primitives [first, first + count) with the program for these traits.
  void drawRun(const SceneGpu& scene, const LineStyle& partStyle, const LineSceneTraits& traits,
               const FrameMapping& mapping, int first, int count);
  void releaseVariants();

  fx::ShaderProgram general_;
  std::vector<std::unique_ptr<Variant>> variants_;  // least recently used go first
  uint64_t frameCount_ = 0;                         // frames drawn by this pass
  uint64_t generalIssued_ = 0;  // frame counter when the general build was issued
  bool parallel_ = false;       // the driver answers the completion query
  bool issuedThisFrame_ = false;
  LineProgramLimits limits_;  // of the context the programs are built in, queried once
};
