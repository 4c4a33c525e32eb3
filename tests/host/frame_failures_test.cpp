// Frames and instances that cannot work: no input, an empty viewport, contexts the effect
// cannot use, and GL objects left behind by many instance lifetimes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "frame_fixture.h"

namespace {

using frame_test::FrameHost;

TEST(FrameFailures, NoInputFailsAndLeavesTheFramebufferUntouched) {
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_MODULE_PATH, 32, 16, &error)) << error;
  ASSERT_TRUE(host.setParam("FX Opacity", 0.0f));  // the frame shows the input only
  ffgl::TextureStruct noName{32, 16, 64, 32, 0};
  ffgl::TextureStruct* nullEntry[1] = {nullptr};
  ffgl::TextureStruct* zeroName[1] = {&noName};
  struct Case {
    const char* what;
    ffgl::ProcessOpenGLStruct frame;
  } const cases[] = {
      {"no input textures", {0, nullptr, host.target.framebuffer}},
      {"a count but no list", {1, nullptr, host.target.framebuffer}},
      {"a null entry", {1, nullEntry, host.target.framebuffer}},
      {"texture name 0", {1, zeroName, host.target.framebuffer}},
  };
  host.target.clear(0.25f, 0.5f, 0.75f, 1.0f);
  const hostlib::Image before = host.target.read();
  for (const Case& c : cases) {
    host.target.bind();
    EXPECT_EQ(host.instance->process(c.frame), ffgl::kFail) << c.what;
    EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), before), 0u) << c.what;
  }
  // The instance still works afterwards.
  EXPECT_EQ(host.frame(), ffgl::kSuccess);
  EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), host.picture), 0u);
}

TEST(FrameFailures, EmptyViewportFailsWithTheStateRestored) {
  FrameHost host;
  std::string error;
  ASSERT_TRUE(host.open(MAROVESQUE_MODULE_PATH, 32, 16, &error)) << error;
  host.target.clear(0.25f, 0.5f, 0.75f, 1.0f);
  const hostlib::Image before = host.target.read();
  const int empty[4] = {0, 0, 0, 16};
  EXPECT_EQ(host.frame(empty), ffgl::kFail);
  EXPECT_EQ(hostlib::countDifferentPixels(host.target.read(), before), 0u);
  const std::string differences = hostlib::describeDifferences(
      hostlib::expectedFrameState(host.target.framebuffer, 0, 0, 0, 16), hostlib::queryGlState());
  EXPECT_TRUE(differences.empty()) << differences;
}

TEST(FrameFailures, InstanceLifetimesLeaveNoGlObjects) {
  struct Case {
    const char* what;
    const char* module;
    int mode;
    int cycles;
  } const cases[] = {
      {"real effect", MAROVESQUE_MODULE_PATH, -1, 200},
      {"effect with its own objects", MAROVESQUE_TEST_EFFECT_PATH, frame_test::kModeDraw, 20},
      {"effect whose program fails", MAROVESQUE_TEST_EFFECT_PATH, frame_test::kModeProgramFails,
       20},
      {"effect that throws while drawing", MAROVESQUE_TEST_EFFECT_PATH,
       frame_test::kModeRenderThrows, 20},
  };
  for (const Case& c : cases) {
    FrameHost host;
    std::string error;
    ASSERT_TRUE(host.open(c.module, 16, 8, &error)) << c.what << ": " << error;
    host.instance.reset();
    // The effect that throws leaves a mess with a GL error in it on purpose.
    std::optional<hostlib::ExpectGlErrors> deliberate;
    if (c.mode == frame_test::kModeRenderThrows) deliberate.emplace();
    const hostlib::GlObjectCounts before = hostlib::countGlObjects();
    for (int i = 0; i < c.cycles; ++i) {
      ASSERT_TRUE(host.reinstantiate()) << c.what << ", cycle " << i;
      if (c.mode >= 0) {
        ASSERT_TRUE(host.setParam("Mode", float(c.mode)));
      }
      ASSERT_EQ(host.frameAt(1.0), ffgl::kSuccess) << c.what;
      host.instance.reset();  // code 19
    }
    const hostlib::GlObjectCounts after = hostlib::countGlObjects();
    EXPECT_EQ(after.textures, before.textures) << c.what;
    EXPECT_EQ(after.buffers, before.buffers) << c.what;
    EXPECT_EQ(after.programs, before.programs) << c.what;
    EXPECT_EQ(after.shaders, before.shaders) << c.what;
    EXPECT_EQ(after.vertexArrays, before.vertexArrays) << c.what;
    EXPECT_EQ(after.framebuffers, before.framebuffers) << c.what;
  }
}

// ---- Contexts the effect cannot use, each in a child process that starts its own context
// with the version Mesa is told to report (the answer is kept per process).

enum ChildResult { kOk = 0, kNoContext = 2, kNoModule = 3, kWrong = 4 };

// Mesa's version override for a child. Under Wine, Mesa runs on the Unix side and reads the
// environment the process started with: a change made inside the Windows process does not
// reach it, so there the runner sets the variable before starting the tests
// (scripts/test_wine.sh runs these cases on their own) and a case without it is skipped.
bool overrideAvailable(const char* name, const char* value) {
#ifdef _WIN32
  const char* current = std::getenv(name);
  return current && std::string(current) == value;
#else
  (void)name, (void)value;
  return true;
#endif
}

void overrideInChild(const char* name, const char* value) {
#ifdef _WIN32
  (void)name, (void)value;
#else
  setenv(name, value, 1);
#endif
}

class FrameContextChild : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void refusedTwice(const char* version) {
  overrideInChild("MESA_GL_VERSION_OVERRIDE", version);
  hostlib::GlContext context;
  hostlib::GlContext::Options options;
  options.major = 3;
  options.minor = 2;
  if (!context.create(options)) std::_Exit(kNoContext);
  auto module = hostlib::Module::load(MAROVESQUE_MODULE_PATH);
  if (!module) std::_Exit(kNoModule);
  const ffgl::ViewportStruct viewport{0, 0, 16, 8};
  if (module->instantiate(viewport) || module->instantiate(viewport)) std::_Exit(kWrong);
  std::_Exit(kOk);
}

TEST_F(FrameContextChild, BelowThreePointThreeNoInstanceIsCreated) {
  if (!overrideAvailable("MESA_GL_VERSION_OVERRIDE", "3.2"))
    GTEST_SKIP() << "needs MESA_GL_VERSION_OVERRIDE=3.2 from the runner";
  EXPECT_EXIT(refusedTwice("3.2"), ::testing::ExitedWithCode(kOk), "");
}

TEST_F(FrameContextChild, RefusalIsKeptForLaterContexts) {
  auto child = [] {
    auto module = hostlib::Module::load(MAROVESQUE_MODULE_PATH);
    if (!module) std::_Exit(kNoModule);
    const ffgl::ViewportStruct viewport{0, 0, 16, 8};
    // No context current: the module cannot read a GL version and refuses.
    if (module->instantiate(viewport)) std::_Exit(kWrong);
    hostlib::GlContext context;
    if (!context.create()) std::_Exit(kNoContext);
    // A good context now, but the answer stands for the process.
    std::_Exit(module->instantiate(viewport) ? kWrong : kOk);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(kOk), "");
}

TEST_F(FrameContextChild, ThreePointThreeWithoutGlsl410ClearsToTransparentBlack) {
  // Passes the context check; the "#version 410 core" programs then fail to build, so there
  // is no composite program to pass the input through with: the frame is cleared.
  if (!overrideAvailable("MESA_GL_VERSION_OVERRIDE", "3.3") ||
      !overrideAvailable("MESA_GLSL_VERSION_OVERRIDE", "330"))
    GTEST_SKIP() << "needs MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330";
  auto child = [] {
    overrideInChild("MESA_GL_VERSION_OVERRIDE", "3.3");
    overrideInChild("MESA_GLSL_VERSION_OVERRIDE", "330");
    hostlib::GlContext context;
    hostlib::GlContext::Options options;
    options.major = 3;
    options.minor = 3;
    if (!context.create(options)) std::_Exit(kNoContext);
    FrameHost host;
    if (!host.open(MAROVESQUE_MODULE_PATH, 16, 8)) std::_Exit(kNoModule);
    host.target.clear(1, 1, 1, 1);
    if (host.frame() != ffgl::kSuccess) std::_Exit(kWrong);
    std::_Exit(hostlib::countDifferentPixels(host.target.read(), hostlib::Image(16, 8)) == 0
                   ? kOk
                   : kWrong);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(kOk), "");
}

}  // namespace
