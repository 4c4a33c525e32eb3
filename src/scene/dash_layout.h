// Dash fitting: how many pattern periods lie on each side of each ring, so that dashes sit
// evenly on every side ("Per Side"), around the whole ring ("Whole Loop"), or at exactly the
// nominal period ("Off"). One period is one dash plus one gap.
#pragma once

#include <vector>

#include "scene/primitives.h"

enum DashFit { kDashPerSide = 0, kDashWholeLoop = 1, kDashOff = 2 };

struct DashNumbers {
  std::vector<float> sideDensity;   // periods per px, parallel to PrimitiveSet::sideLengths
  std::vector<float> ringPeriods;   // periods around each ring
  std::vector<float> countAtStart;  // periods from the ring's start to each primitive's start
};

// period in px (raised to 0.5 if smaller); fit as DashFit, any other value counts as "Off".
void fitDashes(const PrimitiveSet& set, float period, int fit, DashNumbers& out);
