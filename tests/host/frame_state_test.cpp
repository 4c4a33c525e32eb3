// After every frame the host gets its GL context back in the fixed state: program, vertex
// array, array buffer, textures on units 0..7, active unit, its framebuffer and viewport,
// blending, scissor, depth, culling, colour mask, unpack alignment, no pending error.
#include <gtest/gtest.h>

#include <optional>

#include "frame_fixture.h"

namespace {

using frame_test::FrameHost;

struct Case {
  const char* what;
  const char* module;
  int mode;  // test effect's "Mode"; -1 for the real effect
};

const Case kCases[] = {
    {"real effect", MAROVESQUE_MODULE_PATH, -1},
    {"effect that draws", MAROVESQUE_TEST_EFFECT_PATH, frame_test::kModeDraw},
    {"effect that leaves a mess", MAROVESQUE_TEST_EFFECT_PATH, frame_test::kModeMessyState},
    {"effect that leaves a mess and throws", MAROVESQUE_TEST_EFFECT_PATH,
     frame_test::kModeRenderThrows},
    {"effect whose init fails (pass-through)", MAROVESQUE_TEST_EFFECT_PATH,
     frame_test::kModeInitFails},
};

TEST(FrameState, FixedStateHoldsAfterEveryFrame) {
  for (const Case& c : kCases) {
    FrameHost host;
    std::string error;
    ASSERT_TRUE(host.open(c.module, 64, 48, &error)) << c.what << ": " << error;
    if (c.mode >= 0) {
      ASSERT_TRUE(host.setParam("Mode", float(c.mode))) << c.what;
    }
    // The messy test effects raise a GL error on purpose, for the guard to drain.
    std::optional<hostlib::ExpectGlErrors> deliberate;
    if (c.mode == frame_test::kModeMessyState || c.mode == frame_test::kModeRenderThrows)
      deliberate.emplace();
    // A viewport that is not the whole framebuffer: the host's own, given back unchanged.
    const int viewports[2][4] = {{0, 0, 64, 48}, {8, 4, 40, 30}};
    for (int i = 0; i < 4; ++i) {
      const int* vp = viewports[i % 2];
      host.instance->setTime(1.0 + i / 60.0);
      ASSERT_EQ(hostlib::processFrame(*host.instance, &host.input, host.target, vp), ffgl::kSuccess)
          << c.what;
      const hostlib::GlState expected =
          hostlib::expectedFrameState(host.target.framebuffer, vp[0], vp[1], vp[2], vp[3]);
      const std::string differences =
          hostlib::describeDifferences(expected, hostlib::queryGlState());
      EXPECT_TRUE(differences.empty()) << c.what << ", frame " << i << ":\n" << differences;
    }
  }
}

// The guard drains every error after a frame, so only the debug mode of the test host sees
// one the module raised: the tests' own check relies on this.
TEST(FrameState, DebugModeSeesAnErrorTheGuardDrains) {
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_TEST_EFFECT_PATH, 64, 48, &error)) << error;
  // The headless EGL context gives debug output; WGL under Wine does not.
  if (!hostlib::glDebugActive()) GTEST_SKIP() << "no GL debug output in this context";
  ASSERT_TRUE(host.setParam("Mode", float(frame_test::kModeMessyState)));
  const size_t before = hostlib::expectedGlErrorCount();
  {
    hostlib::ExpectGlErrors deliberate;
    ASSERT_EQ(hostlib::processFrame(*host.instance, &host.input, host.target), ffgl::kSuccess);
  }
  EXPECT_EQ(hostlib::queryGlState().error, 0);  // drained
  EXPECT_GE(hostlib::expectedGlErrorCount(), before + 1);
}

TEST(FrameState, HostDisturbanceBeforeAFrameIsPutRight) {
  // Hosts should hand over their default state; one that does not still gets the fixed
  // state back.
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_MODULE_PATH, 32, 16, &error)) << error;
  host.target.bind();
  hostlib::disturbGlState();
  ffgl::TextureStruct texture{ffgl::FFUInt32(host.input.width), ffgl::FFUInt32(host.input.height),
                              ffgl::FFUInt32(host.input.hardwareWidth),
                              ffgl::FFUInt32(host.input.hardwareHeight), host.input.name};
  ffgl::TextureStruct* list[1] = {&texture};
  ffgl::ProcessOpenGLStruct frame{1, list, host.target.framebuffer};
  ASSERT_EQ(host.instance->process(frame), ffgl::kSuccess);
  const std::string differences = hostlib::describeDifferences(
      hostlib::expectedFrameState(host.target.framebuffer, 0, 0, 32, 16), hostlib::queryGlState());
  EXPECT_TRUE(differences.empty()) << differences;
}

TEST(FrameState, FrameRecordDescribesInputViewportAndFramebuffer) {
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_TEST_EFFECT_PATH, 64, 48, &error)) << error;
  const int vp[4] = {8, 4, 40, 30};
  host.instance->setTime(1.0);
  ASSERT_EQ(hostlib::processFrame(*host.instance, &host.input, host.target, vp), ffgl::kSuccess);
  const auto r = host.report();
  EXPECT_EQ(r.at("tex"), std::to_string(host.input.name));
  EXPECT_EQ(r.at("maxu"), "0.5");   // 64 of 128 texels
  EXPECT_EQ(r.at("maxv"), "0.75");  // 48 of 64 texels
  EXPECT_EQ(r.at("w"), "64");
  EXPECT_EQ(r.at("h"), "48");
  EXPECT_EQ(r.at("vp"), "8,4,40,30");
  EXPECT_EQ(r.at("fbo"), std::to_string(host.target.framebuffer));
}

}  // namespace
