// The effect: three lines along every slice of the host's screen setup. fx::FxPlugin holds
// its parameters; this class adds the drawing through the frame driver's three hooks.
#pragma once

#include <cstdint>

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
    GLint dash = -1, dashOn = -1, glow = -1, fx = -1, chaseW = -1;
  };

  void drawFill(const fx::FrameInfo& frame);
  void advancePhases(const fx::FrameInfo& frame, float dashPeriod);
  void setLineUniforms(const fx::FrameInfo& frame, float dashPeriod);

  SceneBuilder scene;
  fx::ShaderProgram lineProgram;
  fx::ShaderProgram fillProgram;
  LineUniforms lineUniforms;
  GLint fillView = -1;
  GLint fillColour = -1;
  int32_t lastLook = kNoLookSeen;  // "Look" value of the previous look check
  // Animation phases; they run for the life of the object, across GL re-initialisation.
  float dashPhase = 0.0f;      // dash pattern periods, within (-1024, 1024)
  float fxPhase = 0.0f;        // colour-effect cycles, within [0, 1024)
  float chasePosition = 0.0f;  // fraction of the ring, [0, 1)
};
