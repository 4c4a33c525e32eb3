#include "host/phases.h"

#include <cmath>

#include "host/params.h"
#include "scene/scene_request.h"

namespace {

constexpr float kPhaseWrap = 1024.0f;  // periods or cycles: keeps float phases precise
// Beats per dash period for the elements 1..5 of "BPM Sync" (0 is "Off").
constexpr double kBeatsPerPeriod[6] = {0.0, 4.0, 2.0, 1.0, 0.5, 0.25};

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

void advancePhases(const fx::FxPlugin& store, const fx::FrameInfo& frame, float dashPeriod,
                   Phases& phases) {
  const float speed = store.value(kRowDashSpeed);
  const int32_t sync = roundHalfAway(store.value(kRowBpmSync));
  if (sync >= 1 && sync <= 5) {
    // Locked to the host's beat: one period every 4, 2, 1, 1/2 or 1/4 beats; the speed only
    // gives the direction.
    const double periods = std::fmod(frame.beat / kBeatsPerPeriod[sync], double(kPhaseWrap));
    phases.dash = float(periods) * (speed < 0.0f ? -1.0f : 1.0f);
  } else {
    phases.dash = std::fmod(phases.dash + speed * frame.dt / dashPeriod, kPhaseWrap);
  }
  phases.fx = std::fmod(phases.fx + frame.dt * store.value(kRowColorFxSpeed) * 0.5f, kPhaseWrap);
  phases.chase =
      std::fmod(phases.chase + frame.dt * store.value(kRowChaseSpeed) * 0.5f + 16.0f, 1.0f);
  // A value that is not a number (a host may send one) must not stop the animation for good.
  phases.dash = finiteOr(phases.dash, 0.0f);
  phases.fx = finiteOr(phases.fx, 0.0f);
  phases.chase = finiteOr(phases.chase, 0.0f);
}
