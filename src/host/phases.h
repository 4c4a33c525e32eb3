// The effect's animation phases: where the dash pattern, the colour effect and the chase
// light stand. They run for the life of the effect object, across GL re-initialisation.
#pragma once

#include "host/fx_plugin.h"

struct Phases {
  float dash = 0.0f;   // dash pattern periods, within (-1024, 1024)
  float fx = 0.0f;     // colour-effect cycles, within [0, 1024)
  float chase = 0.0f;  // chase light position, fraction of the ring, [0, 1)
};

// One frame's step: "Dash Speed" (px per second along the outline, or only the direction
// when "BPM Sync" locks the pattern to the host's beat), "Color FX Speed" and "Chase Speed".
// dashPeriod: px of one dash plus one gap.
void advancePhases(const fx::FxPlugin& store, const fx::FrameInfo& frame, float dashPeriod,
                   Phases& phases);
