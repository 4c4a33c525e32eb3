// The function table, its loader and the one-time context check, on a real software context.
// Cases that need another GL version run in a child process (the answer is kept per
// process, and Mesa fixes the version it reports when the process starts its first context).
#include "gpu/gl_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "hostlib/gl_host.h"
#include "hostlib/gl_test_fixture.h"
#include "platform/gl_proc.h"

namespace {

using fx::gl;

TEST(GlVersionText, ReadsNumberAfterOptionalProfilePrefix) {
  struct Case {
    const char* text;
    bool ok;
    int major, minor;
  } const cases[] = {
      {"4.5 (Core Profile) Mesa 22.3.6", true, 4, 5},
      {"4.1 ATI-4.14.1", true, 4, 1},
      {"3.3.0 NVIDIA 535.54", true, 3, 3},
      {"2.1 Mesa 22.3.6", true, 2, 1},
      {"10.12", true, 10, 12},
      {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
      {"OpenGL ES-CM 1.1 Mesa", true, 1, 1},
      {"OpenGL ES-CL 1.0", true, 1, 0},
      {"OpenGL SC 2.0", true, 2, 0},
      {"", false, 0, 0},
      {"Mesa 4.5", false, 0, 0},
      {"4", false, 0, 0},
      {"4.", false, 0, 0},
      {"OpenGL ES", false, 0, 0},
  };
  for (const Case& c : cases) {
    int major = -1, minor = -1;
    EXPECT_EQ(fx::parseGlVersion(c.text, &major, &minor), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(major, c.major) << c.text;
      EXPECT_EQ(minor, c.minor) << c.text;
    }
  }
  int major = 0, minor = 0;
  EXPECT_FALSE(fx::parseGlVersion(nullptr, &major, &minor));
}

TEST(GlVersionThreshold, NeedsThreePointThree) {
  struct Case {
    int major, minor;
    bool usable;
  } const cases[] = {{0, 0, false}, {2, 1, false}, {3, 0, false}, {3, 2, false},
                     {3, 3, true},  {4, 0, true},  {4, 1, true},  {4, 6, true}};
  for (const Case& c : cases)
    EXPECT_EQ(fx::glVersionUsable(c.major, c.minor), c.usable) << c.major << "." << c.minor;
}

TEST(GlProcResult, SmallIntegersAndAllOnesAreNotEntryPoints) {
  for (std::uintptr_t bad : {std::uintptr_t(0), std::uintptr_t(1), std::uintptr_t(2),
                             std::uintptr_t(3), ~std::uintptr_t(0)})
    EXPECT_FALSE(isPlausibleGlProc(reinterpret_cast<GlProc>(bad))) << bad;
  EXPECT_TRUE(isPlausibleGlProc(reinterpret_cast<GlProc>(std::uintptr_t(4))));
  EXPECT_TRUE(isPlausibleGlProc(resolveGlProc("glGetString")));
}

TEST(GlTable, FilledUpToTheContextVersionAndAnswerCached) {
  std::string error;
  ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
  // Every entry point of the list belongs to 4.1 or older: a 4.5 context provides them all.
#define EXPECT_LOADED(ma, mi, ret, name, params) EXPECT_NE(gl.name, nullptr) << "gl" #name;
  FX_GL_FUNCTIONS(EXPECT_LOADED)
#undef EXPECT_LOADED
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

  // Without a current context a fresh check could not even read GL_VERSION: the answer
  // must come from the first check.
  hostlib::GlContext::releaseCurrent();
  const bool cached = fx::checkGlContext();
  ASSERT_TRUE(gl_test::ensureContext());
  EXPECT_TRUE(cached);
}

// ---- Child processes: each starts its own context with the version Mesa is told to report.

enum ChildResult { kAnswer = 0, kAnswerWrong = 1, kNoContext = 2, kErrorLeft = 3, kBadTable = 4 };

// Makes a context of the given request current with Mesa reporting `version`, runs the check
// and exits with a ChildResult.
[[noreturn]] void runCheckChild(const char* version, int major, int minor, bool core,
                                bool expectUsable) {
  setenv("MESA_GL_VERSION_OVERRIDE", version, 1);
  hostlib::GlContext context;
  hostlib::GlContext::Options options;
  options.major = major;
  options.minor = minor;
  options.core = core;
  if (!context.create(options)) std::_Exit(kNoContext);
  const bool usable = fx::checkGlContext();
  if (usable != expectUsable) std::_Exit(kAnswerWrong);
  if (hostlib::queryGlState().error != 0) std::_Exit(kErrorLeft);
  // Groups above the context version stay empty.
  if (!expectUsable && major < 3 && gl.GenVertexArrays != nullptr) std::_Exit(kBadTable);
  std::_Exit(kAnswer);
}

class GlContextCheckChild : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GlContextCheckChild, VersionThreePointTwoIsRefused) {
  EXPECT_EXIT(runCheckChild("3.2", 3, 2, true, false), ::testing::ExitedWithCode(kAnswer), "");
}

TEST_F(GlContextCheckChild, VersionThreePointThreeIsAccepted) {
  EXPECT_EXIT(runCheckChild("3.3", 3, 3, true, true), ::testing::ExitedWithCode(kAnswer), "");
}

TEST_F(GlContextCheckChild, VersionTwoPointOneIsRefusedAndLeavesNoError) {
  EXPECT_EXIT(runCheckChild("2.1", 2, 1, false, false), ::testing::ExitedWithCode(kAnswer), "");
}

TEST_F(GlContextCheckChild, RefusalIsKeptWhenAGoodContextFollows) {
  auto child = [] {
    // No context current: the loader cannot read a version, the check refuses.
    if (fx::checkGlContext()) std::_Exit(kAnswerWrong);
    hostlib::GlContext context;
    if (!context.create()) std::_Exit(kNoContext);
    std::_Exit(fx::checkGlContext() ? kAnswerWrong : kAnswer);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(kAnswer), "");
}

}  // namespace
