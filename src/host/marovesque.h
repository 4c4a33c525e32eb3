// The effect: three lines along every slice of the host's screen setup. fx::FxPlugin holds
// its parameters; this class adds the drawing through the frame driver's three hooks.
#pragma once

#include "host/fx_plugin.h"

class Marovesque : public fx::FxPlugin {
 public:
  Marovesque();
  ~Marovesque() override;

  bool onGlInit() override;
  void onGlDeinit() override;
  void onRender(const fx::FrameInfo& frame) override;
};
