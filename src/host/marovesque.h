// The effect: three lines along every slice of the host's screen setup. fx::FxPlugin holds
// its parameters; this class adds the drawing through the frame driver's three hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gl_table.h"
#include "gpu/shader_program.h"
#include "host/fx_plugin.h"
#include "host/looks.h"
#include "scene/scene_builder.h"

// A colour parameter as the shaders take it: straight (not premultiplied) RGBA, 0..1.
struct Rgba {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// Hue, saturation, brightness (0..1 each, a hue of 1 is a hue of 0) to RGB; alpha as given.
Rgba hsvToRgba(float h, float s, float v, float a);

// The switches of a specialised line program: which of the line shader's paths one frame's
// draw can reach. llvmpipe runs every instruction of a program for every fragment, taken or
// not, so the render pass draws with a program built for the frame's switches when it can.
struct LineVariant {
  bool grid = true;     // some unit has a grid
  bool arcs = true;     // some primitive is a corner arc
  int neighbours = -1;  // 0..4: no neighbour list is longer (compared without a loop); -1: any
  int drawn = 7;        // bit i: line i (outer, middle, inner) is thicker than 0.01 px
  int dashed = 0;       // bit i: line i is dashed
  int dashShape = -1;   // "Dash Shape" element 0..6; -1 when no line is dashed
  int colorFx = 0;      // "Color FX" element 0..6
  bool chase = false;   // chase light on
  bool glow = true;     // false only for a glow amount of exactly 0

  int key() const;  // one number per switch set
  // The #define lines that go in front of the line program's fragment body and after the
  // version line of its vertex stage.
  std::string defines() const;
};

// What the scene lets a specialised line program leave out.
struct LineSceneTraits {
  bool anyGrid = true;     // some unit has a grid
  bool anyArc = true;      // some primitive is a corner arc
  int maxNeighbours = 32;  // the longest neighbour list of any primitive
};

// The variant that draws exactly what the general line program draws with these uniform
// values (uTh, uDash, uDashOn, uGlow, uFx as the render pass sets them) over a scene with
// these traits. False when a value lies outside every variant's range (a shape or effect
// number the table does not have, a glow amount that is not a number): the general program
// draws then.
bool chooseLineVariant(const float th[3], const float dash[4], const float dashOn[3],
                       const float glow[4], const float fx[4], const LineSceneTraits& scene,
                       LineVariant* variant);

class Marovesque : public fx::FxPlugin {
 public:
  Marovesque();
  ~Marovesque() override;

  bool onGlInit() override;
  void onGlDeinit() override;
  void onRender(const fx::FrameInfo& frame) override;

  // The colour of a colour row, from the hue, saturation, brightness and alpha in the store.
  Rgba colourOf(int row) const;

 private:
  // Locations of the line program's per-frame uniforms, looked up once per build.
  struct LineUniforms {
    GLint view = -1, join = -1, th = -1, di = -1, colO = -1, colM = -1, colI = -1;
    GLint dash = -1, dashOn = -1, glow = -1, fx = -1, chaseW = -1, reach = -1;
  };

  // A line program built with some switches, its uniform locations and when it last drew.
  struct LineProgram {
    int key = 0;
    fx::ShaderProgram program;  // empty when the build failed: the general program draws
    LineUniforms uniforms;
    uint64_t lastUse = 0;  // frame counter
  };

  void drawFill(const fx::FrameInfo& frame);
  void advancePhases(const fx::FrameInfo& frame, float dashPeriod);
  void drawLines(const fx::FrameInfo& frame, const SceneRequest& request);
  // The cached program for these switches, built on first use; null when it cannot be built.
  LineProgram* lineVariant(const LineVariant& variant);
  static void locateLineUniforms(LineProgram& line);
  void releaseLineVariants();

  SceneBuilder scene;
  LineProgram lineProgram;  // the general one, built at GL initialisation: the fallback
  fx::ShaderProgram fillProgram;
  std::vector<std::unique_ptr<LineProgram>> lineVariants;  // least recently used go first
  uint64_t frameCount = 0;
  GLint fillView = -1;
  GLint fillColour = -1;
  int32_t lastLook = kNoLookSeen;  // "Look" value of the previous look check
  // Animation phases; they run for the life of the object, across GL re-initialisation.
  float dashPhase = 0.0f;      // dash pattern periods, within (-1024, 1024)
  float fxPhase = 0.0f;        // colour-effect cycles, within [0, 1024)
  float chasePosition = 0.0f;  // fraction of the ring, [0, 1)
};
