// The driver's time base, tempo and beat as the hooks see them. The test effect's clock is
// the host's time (code 20), so every step below is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame_fixture.h"

namespace {

using frame_test::FrameHost;

class FrameTime : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.open(MAROVESQUE_TEST_EFFECT_PATH, 16, 8, &error)) << error;
  }
  // One frame at host time t; the frame record's fields from the report.
  void frameAt(double t) { ASSERT_EQ(host.frameAt(t), ffgl::kSuccess) << "t=" << t; }
  double field(const char* key) const { return host.reportNumber(key); }

  FrameHost host;
};

TEST_F(FrameTime, FirstFrameHasNoStepAndIsAJump) {
  frameAt(100.0);
  EXPECT_EQ(field("frame"), 0);
  EXPECT_EQ(field("dt"), 0);
  EXPECT_EQ(field("time"), 0);
  EXPECT_EQ(field("jump"), 1);
}

TEST_F(FrameTime, StepsFollowTheClockUpToATenthOfASecond) {
  struct Step {
    double gap;  // s since the previous frame
    double dt;   // expected step, s
    int jump;
  } const steps[] = {
      {0.0167, 0.0167, 0}, {0.0167, 0.0167, 0}, {0.3, 0.1, 0},  // slow frame: step limited, no jump
      {2.0, 0.1, 1},                                            // pause: a jump
      {0.0, 0.0, 0},                                            // same clock reading
      {-0.5, 0.0, 0},  // a clock that went back gives no step
      {0.6, 0.1, 0},   // exactly the jump threshold is still no jump
  };
  double t = 10.0;
  frameAt(t);
  double time = 0.0;
  int index = 1;
  for (const Step& s : steps) {
    t += s.gap;
    frameAt(t);
    time += s.dt;
    // 1e-6 s: the step travels as a 32-bit float.
    EXPECT_NEAR(field("dt"), s.dt, 1e-6) << "gap " << s.gap;
    EXPECT_EQ(field("jump"), s.jump) << "gap " << s.gap;
    EXPECT_NEAR(field("time"), time, 1e-9) << "gap " << s.gap;
    EXPECT_EQ(field("frame"), index++) << "gap " << s.gap;
  }
}

TEST_F(FrameTime, TempoOutsideOneToAThousandFallsBackTo120) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float sent;
    float used;
  } const cases[] = {{0, 120},   {1, 120},         {1000, 120},  {nan, 120}, {inf, 120},
                     {-90, 120}, {999.5f, 999.5f}, {1.5f, 1.5f}, {128, 128}};
  double t = 1.0;
  for (const Case& c : cases) {
    ASSERT_EQ(host.instance->setBeatInfo(c.sent, 0.0f), ffgl::kSuccess);
    frameAt(t += 0.05);
    EXPECT_EQ(field("bpm"), c.used) << "sent " << c.sent;
  }
}

TEST_F(FrameTime, WithoutBeatInfoTheBeatRunsFromTheTempo) {
  frameAt(5.0);
  for (int i = 1; i <= 20; ++i) frameAt(5.0 + i * 0.05);  // one second of 50 ms frames
  EXPECT_NEAR(field("beat"), 2.0, 1e-6);                  // 120 beats per minute
}

TEST_F(FrameTime, BarPhaseDrivesTheBeatAndCountsWraps) {
  struct Case {
    float phase;
    double beat;
  } const cases[] = {{0.25f, 1.0}, {0.5f, 2.0}, {0.75f, 3.0},
                     {0.1f, 4.4},  {0.1f, 4.4},  // unchanged phase: the beat waits for the host
                     {0.6f, 6.4},                // forward by half a bar: no wrap
                     {0.05f, 8.2}};              // wrapped again
  double t = 1.0;
  for (const Case& c : cases) {
    ASSERT_EQ(host.instance->setBeatInfo(120.0f, c.phase), ffgl::kSuccess);
    frameAt(t += 0.1);
    // 1e-6 beats: the phase travels as a 32-bit float.
    EXPECT_NEAR(field("beat"), c.beat, 1e-6) << "phase " << c.phase;
  }
}

TEST_F(FrameTime, ConstantBarPhaseHoldsTheBeatAfterTheFirstChange) {
  ASSERT_EQ(host.instance->setBeatInfo(120.0f, 0.5f), ffgl::kSuccess);
  frameAt(1.0);
  EXPECT_NEAR(field("beat"), 2.0, 1e-9);
  for (int i = 1; i <= 10; ++i) frameAt(1.0 + i * 0.05);
  EXPECT_NEAR(field("beat"), 2.0, 1e-9);
}

}  // namespace
