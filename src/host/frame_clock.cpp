#include "host/frame_clock.h"

#include <cmath>

namespace fx {
namespace {

constexpr float kPhaseEpsilon = 0.000001f;  // bar phase change below this is no change

// Whether the host's tempo can drive the beat: finite, above 1 and below 1000 beats per minute.
float usableTempo(float bpm) {
  return std::isfinite(bpm) && bpm > 1.0f && bpm < 1000.0f ? bpm : 120.0f;
}

}  // namespace

FrameTime FrameClock::step(double now, float hostBpm, float hostBarPhase) {
  FrameTime t;
  // Time step: a paused host must not make the animation leap; a long pause is reported.
  double step = 0.0;
  if (lastClock_ > 0.0) {
    const double gap = now - lastClock_;
    if (gap > kJumpGap) {
      t.timeJump = true;
      step = kMaxStep;
    } else {
      step = gap > 0.0 ? (gap < kMaxStep ? gap : kMaxStep) : 0.0;
    }
  } else {
    t.timeJump = true;  // first frame since the restart
  }
  lastClock_ = now;
  t.frameIndex = frameCounter_++;
  time_ += step;
  t.time = time_;
  t.dt = float(step);

  // Beat: follows the host's bar phase once it moves; counts bars from its wraps. A host that
  // never moves it gets a beat run from the tempo.
  t.bpm = usableTempo(hostBpm);
  const float phase = hostBarPhase;
  if (std::isfinite(phase) && std::fabs(phase - lastBarPhase_) > kPhaseEpsilon) {
    if (phase < lastBarPhase_ - 0.5f) barCount_ += 1.0;
    hostPhaseSeen_ = true;
    lastBarPhase_ = phase;
    beat_ = (double(phase) + barCount_) * 4.0;
  } else if (!hostPhaseSeen_) {
    beat_ += double(t.bpm) * step / 60.0;
  }
  t.beat = beat_;
  return t;
}

}  // namespace fx
