// fx::FrameClock: the time base of an effect's frames. From a monotonic clock reading per
// frame it makes the effect's own time (steps limited, so that a paused host does not make
// the animation leap), counts frames, reports jumps, and follows the host's tempo and bar
// phase to a beat position. Plain arithmetic: no GL, no host calls.
#pragma once

#include <cstdint>

namespace fx {

// What one frame's step gives the effect.
struct FrameTime {
  double time = 0.0;            // effect time, s: the sum of all frame steps
  float dt = 0.0f;              // this frame's step, s, 0..kMaxStep
  double beat = 0.0;            // beat position, 4 beats per bar
  float bpm = 120.0f;           // tempo after clamping, beats per minute
  bool timeJump = false;        // first frame after a restart, or after a pause over kJumpGap
  std::int64_t frameIndex = 0;  // frames stepped before this one
};

class FrameClock {
 public:
  static constexpr double kMaxStep = 0.1;  // s: longest frame step the animation takes
  static constexpr double kJumpGap = 0.6;  // s: a longer pause is a jump, not a slow frame

  // The next frame is a jump with no step (after GL initialisation). Time, frame count and
  // beat carry on.
  void restart() { lastClock_ = 0.0; }

  // One frame at clock reading now (s, monotonic; only differences are used; 0 or less reads
  // as no previous frame), with the host's tempo (beats per minute, unchecked: used when it
  // is finite and within 1..1000) and bar phase (0..1 as the host last sent it).
  FrameTime step(double now, float hostBpm, float hostBarPhase);

 private:
  double lastClock_ = 0.0;  // clock of the previous frame, s; 0 = none since the restart
  double time_ = 0.0;       // effect time, s
  std::int64_t frameCounter_ = 0;
  double beat_ = 0.0;           // beats, 4 per bar
  float lastBarPhase_ = 0.0f;   // host's bar phase, 0..1, last taken
  double barCount_ = 0.0;       // whole bars counted from the host's phase wrapping
  bool hostPhaseSeen_ = false;  // the host has moved its bar phase at least once
};

}  // namespace fx
