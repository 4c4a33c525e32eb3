// The effect: three lines along every slice of the host's screen setup. fx::FxPlugin holds
// its parameters and drives the frames; this class adds the drawing through the frame
// driver's three hooks, as a short list of passes.
#pragma once

#include <cstdint>

#include "host/fx_plugin.h"
#include "host/looks.h"
#include "host/phases.h"
#include "render/fill_pass.h"
#include "render/glow_pass.h"
#include "render/line_pass.h"
#include "render/scene_gpu.h"
#include "scene/scene_builder.h"

class Marovesque : public fx::FxPlugin {
 public:
  Marovesque();
  ~Marovesque() override;

  ffgl::FFResult initGl(const ffgl::ViewportStruct& viewport) override;
  bool onGlInit() override;
  void onGlDeinit() override;
  void onRender(const fx::FrameInfo& frame) override;

 private:
  // The input or transparent black, with the glow rendered apart this frame when withGlow.
  void drawBackground(const fx::FrameInfo& frame, bool withGlow);

  SceneBuilder scene;  // CPU geometry, kept from frame to frame
  SceneGpu sceneGpu;   // its GPU objects
  LinePass linePass;
  FillPass fillPass;
  GlowPass glowPass;
  int32_t lastLook = kNoLookSeen;  // "Look" value of the previous look check
  Phases phases;                   // run for the life of the object, across GL re-init
};
