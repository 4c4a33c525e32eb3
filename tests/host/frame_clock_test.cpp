// The frame clock on its own: plain arithmetic from clock readings, tempo and bar phase.
// (frame_time_test.cpp checks the same numbers as the effect's hooks receive them.)
#include "host/frame_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameClock, StepsAreLimitedAndARestartIsAJumpThatKeepsTime) {
  fx::FrameClock clock;
  fx::FrameTime t = clock.step(10.0, 120.0f, 0.0f);
  EXPECT_TRUE(t.timeJump);
  EXPECT_EQ(t.dt, 0.0f);
  EXPECT_EQ(t.frameIndex, 0);

  t = clock.step(10.05, 120.0f, 0.0f);
  EXPECT_FALSE(t.timeJump);
  EXPECT_EQ(t.dt, float(10.05 - 10.0));
  t = clock.step(10.5, 120.0f, 0.0f);  // slow frame: limited, no jump
  EXPECT_FALSE(t.timeJump);
  EXPECT_EQ(t.dt, float(fx::FrameClock::kMaxStep));
  t = clock.step(20.0, 120.0f, 0.0f);  // pause: a jump with the longest step
  EXPECT_TRUE(t.timeJump);
  EXPECT_EQ(t.dt, float(fx::FrameClock::kMaxStep));
  const double before = t.time;

  clock.restart();  // GL initialised again
  t = clock.step(3.0, 120.0f, 0.0f);
  EXPECT_TRUE(t.timeJump);
  EXPECT_EQ(t.dt, 0.0f);
  EXPECT_EQ(t.time, before);
  EXPECT_EQ(t.frameIndex, 4);
}

TEST(FrameClock, BeatRunsFromTheTempoUntilTheHostMovesItsBarPhase) {
  // Clock readings 1/16 s apart: every step is exact.
  fx::FrameClock clock;
  clock.step(1.0, 90.0f, 0.0f);
  fx::FrameTime t = clock.step(1.0625, 90.0f, 0.0f);
  EXPECT_EQ(t.bpm, 90.0f);
  EXPECT_EQ(t.beat, 90.0 * 0.0625 / 60.0);
  t = clock.step(1.125, 5000.0f, 0.0f);  // unusable tempo: 120
  EXPECT_EQ(t.bpm, 120.0f);
  EXPECT_EQ(t.beat, 90.0 * 0.0625 / 60.0 + 120.0 * 0.0625 / 60.0);

  // The host's phase takes over, and each wrap counts a bar of 4 beats.
  t = clock.step(1.1875, 120.0f, 0.75f);
  EXPECT_EQ(t.beat, 3.0);
  t = clock.step(1.25, 120.0f, 0.125f);
  EXPECT_EQ(t.beat, (1.0 + 0.125) * 4.0);
  t = clock.step(1.3125, 120.0f, 0.125f);  // phase unchanged: the beat stays, no tempo run
  EXPECT_EQ(t.beat, 4.5);
}

}  // namespace
