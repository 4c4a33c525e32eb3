// The render thread never waits for a program build. Every look is chosen in turn, twice
// round, over a real host screen setup, with the module's GL calls traced (hostlib/gl_trace.h):
// no frame asks a program or shader how its build went (status, log, uniform location) or
// uses it before the driver has reported it complete, and the second round builds nothing.
// Once a look is on screen its dashes are stopped ("Dash Speed" 0; the colour effects stand
// still throughout), so every later frame of the look must be the same picture, bit for bit,
// whichever program drew it: the frame after a look change still draws a part with the
// general program while its own program builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostlib/gl_trace.h"
#include "render/render_fixture.h"

namespace {

using hostlib::GlCall;
using hostlib::GlTraceEvent;

constexpr int kWidth = 320;  // output px: small and quick, enough for the setup's slices
constexpr int kHeight = 180;
constexpr int kLooks = 23;
constexpr int kFramesPerLook = 10;

const std::string kRealSetup =
    std::string(MAROVESQUE_SHARED_SETUPS) + "/dramamine__bermuda__LD_Camp_Final.xml";
const std::string kDemoSetup = std::string(MAROVESQUE_SOURCE_DIR) + "/examples/demo_stage.xml";

struct Findings {
  std::vector<std::string> waits;       // calls that could wait for a build, or use an unready one
  int builds[3] = {0, 0, 0};            // compile and link calls in frames, per round (0: waiting)
  int generalLineDraws[3] = {0, 0, 0};  // line draws with the general program, per round
  int completionQueries = 0;
};

// frameRound: the round of each frame number (0 for the frames before the cycle).
Findings check(const std::vector<GlTraceEvent>& events, const std::map<int, int>& frameRound) {
  Findings f;
  std::map<std::uint32_t, bool> programDone, shaderDone;
  std::uint32_t general = 0;  // the first line program linked outside frames
  auto complain = [&](const GlTraceEvent& e, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "frame %d: %s on %u (pname 0x%x)", e.frame, what, e.name,
                  e.pname);
    f.waits.push_back(text);
  };
  for (const GlTraceEvent& e : events) {
    const bool inFrame = e.frame > 0;
    // The first frame builds the small composite and fill programs as it always has; the
    // line programs are held to the rule in every frame.
    const bool held = inFrame && (e.frame > 1 || e.line);
    const auto roundOf = frameRound.find(e.frame);
    const int round = roundOf == frameRound.end() ? 0 : roundOf->second;
    // A status query waits until the build is done: outside frames that is allowed, and the
    // object is done afterwards.
    auto ask = [&](std::map<std::uint32_t, bool>& done, const char* what) {
      if (done[e.name]) return;
      if (held) complain(e, what);
      done[e.name] = true;
    };
    switch (e.call) {
      case GlCall::kCreateShader:
        shaderDone[e.name] = false;
        break;
      case GlCall::kCreateProgram:
        programDone[e.name] = false;
        break;
      case GlCall::kCompileShader:
        shaderDone[e.name] = false;
        if (inFrame) ++f.builds[round];
        break;
      case GlCall::kLinkProgram:
        programDone[e.name] = false;
        if (inFrame) ++f.builds[round];
        if (!inFrame && e.line && general == 0) general = e.name;
        break;
      case GlCall::kGetShaderiv:
        if (e.pname == hostlib::kGlCompletionStatus) {
          if (e.result) shaderDone[e.name] = true;
        } else {
          ask(shaderDone, "shader query");
        }
        break;
      case GlCall::kGetProgramiv:
        if (e.pname == hostlib::kGlCompletionStatus) {
          ++f.completionQueries;
          if (e.result) programDone[e.name] = true;
        } else {
          ask(programDone, "program query");
        }
        break;
      case GlCall::kGetShaderInfoLog:
        ask(shaderDone, "shader log");
        break;
      case GlCall::kGetProgramInfoLog:
        ask(programDone, "program log");
        break;
      case GlCall::kGetUniformLocation:
        ask(programDone, "uniform location");
        break;
      case GlCall::kUseProgram:
      case GlCall::kDraw:
        if (e.name != 0) ask(programDone, e.call == GlCall::kDraw ? "draw" : "use");
        if (e.call == GlCall::kDraw && e.line && e.name == general && inFrame)
          ++f.generalLineDraws[round];
        break;
      default:
        break;
    }
  }
  return f;
}

// The traced host: the trace first, then the module; frames numbered from 1 with their round.
struct TracedHost {
  hostlib::GlTrace trace;
  render_test::RenderHost host;
  int frameNumber = 0;
  std::map<int, int> frameRound;
  std::vector<GlTraceEvent> events;  // every call traced so far, in call order

  std::vector<GlTraceEvent>& pull() {
    for (const GlTraceEvent& e : trace.take()) events.push_back(e);
    return events;
  }

  // The general line program (the first linked outside frames) has been found complete: its
  // completion reported, or its link status read where the driver has no completion query.
  bool generalReady() {
    std::uint32_t general = 0;
    for (const GlTraceEvent& e : pull()) {
      if (general == 0) {
        if (e.call == GlCall::kLinkProgram && e.frame == 0 && e.line) general = e.name;
      } else if (e.call == GlCall::kGetProgramiv && e.name == general &&
                 (e.pname != hostlib::kGlCompletionStatus || e.result != 0)) {
        return true;
      }
    }
    return false;
  }

  // interfaceLimit: the components the context admits to (0: the driver's own).
  bool open(std::string* error, bool hideParallelCompile, int interfaceLimit = 0) {
    if (!trace.open(MAROVESQUE_GLTRACE_PATH, error)) return false;
    trace.hideParallelCompile(hideParallelCompile);  // asked when the instance starts GL
    trace.limitInterface(interfaceLimit);
    return host.open(error, kWidth, kHeight);
  }

  float barPhase = -1.0f;  // sent with 100 BPM before every frame when 0..1

  hostlib::Image frame(int round) {
    if (barPhase >= 0.0f) host.instance->setBeatInfo(100.0f, barPhase);
    trace.setFrame(++frameNumber);
    frameRound[frameNumber] = round;
    const bool drawn = host.frame();
    trace.setFrame(0);
    return drawn ? host.read() : hostlib::Image();
  }

  // The setup's slices replace the whole-frame fallback once the watcher has read the file.
  // The whole frame is pictured once the general program is ready (until then a part whose
  // own program is still building draws no lines) and with the dashes standing still, so a
  // changed picture means the slices have come: moving dashes alone would end the wait, and
  // on a loaded machine the slices could then arrive in the middle of the first look.
  bool showSetup(const std::string& setup = kRealSetup) {
    host.set("Color FX Speed", 0);
    host.set("Dash Speed", 0);
    host.set("Slices", 2);  // Full Frame
    hostlib::Image fullFrame = frame(0);
    for (int i = 0; i < 500 && !generalReady(); ++i) fullFrame = frame(0);
    host.set("Slices", 0);  // Advanced Output
    host.setText("Preset File", setup);
    for (int i = 0; i < 500; ++i)
      if (hostlib::countDifferentPixels(frame(0), fullFrame, 0) > 0) return true;
    return false;
  }

  // Look n on screen for `frames` frames: the first writes it (its dashes move), then the
  // dashes stop. True when every frame after the first is the same picture.
  bool showLook(int look, int frames, int round) {
    host.set("Look", float(look));
    if (frame(round).width == 0) return false;
    host.set("Dash Speed", 0);
    const hostlib::Image first = frame(round);
    if (first.width == 0) return false;
    render_test::dumpPicture(first, "look cycle " + std::to_string(look));
    bool same = true;
    for (int i = 2; i < frames; ++i)
      same = hostlib::countDifferentPixels(frame(round), first, 0) == 0 && same;
    return same;
  }

  // The programs of the last frame's line draws, in order.
  std::vector<std::uint32_t> lastFrameLinePrograms() {
    std::vector<std::uint32_t> programs;
    for (const GlTraceEvent& e : pull())
      if (e.call == GlCall::kDraw && e.line && e.frame == frameNumber) programs.push_back(e.name);
    return programs;
  }
};

TEST(LookCycleTrace, NoFrameWaitsForABuildAndTheSecondRoundBuildsNothing) {
  if (!std::filesystem::is_regular_file(kRealSetup)) GTEST_SKIP() << "no collected setups";
  TracedHost traced;
  std::string error;
  ASSERT_TRUE(traced.open(&error, false)) << error;
  ASSERT_TRUE(traced.showSetup()) << "the setup's slices or the general program never came";

  for (int round = 1; round <= 2; ++round) {
    for (int look = 1; look <= kLooks; ++look) {
      SCOPED_TRACE("round " + std::to_string(round) + ", look " + std::to_string(look));
      EXPECT_TRUE(traced.showLook(look, kFramesPerLook, round))
          << "a still frame of the look differs from the others";
    }
  }

  const Findings f = check(traced.pull(), traced.frameRound);
  for (size_t i = 0; i < f.waits.size() && i < 20; ++i) ADD_FAILURE() << f.waits[i];
  EXPECT_TRUE(f.waits.empty()) << f.waits.size() << " calls could wait for a build";
  EXPECT_GT(f.builds[1], 0) << "the first round builds the looks' programs";
  EXPECT_EQ(f.builds[2], 0) << "the second round finds every program built";
  EXPECT_EQ(f.generalLineDraws[2], 0) << "the second round draws only with ready variants";
  std::printf(
      "builds in frames: waiting %d, round 1 %d, round 2 %d; line draws with the "
      "general program: round 1 %d, round 2 %d; completion queries %d\n",
      f.builds[0], f.builds[1], f.builds[2], f.generalLineDraws[1], f.generalLineDraws[2],
      f.completionQueries);
}

// At this size the setup's strips are a few px wide: the default look's middle and inner
// lines fit in none of them, and only the frame around them holds every line. Each part then
// draws two runs of units, the frame with its program and the strips with one that leaves
// those lines out; the still frames stay one picture whichever programs drew them (above).
TEST(LookCycleTrace, StripsWhereLinesFitNowhereDrawWithAProgramOfTheirOwn) {
  if (!std::filesystem::is_regular_file(kRealSetup)) GTEST_SKIP() << "no collected setups";
  TracedHost traced;
  std::string error;
  ASSERT_TRUE(traced.open(&error, false)) << error;
  ASSERT_TRUE(traced.showSetup()) << "the setup's slices or the general program never came";
  ASSERT_TRUE(traced.showLook(1, 30, 1)) << "a still frame of the look differs from the others";
  const std::vector<std::uint32_t> programs = traced.lastFrameLinePrograms();
  ASSERT_EQ(programs.size(), 4u) << "two parts of two runs each";
  EXPECT_NE(programs[0], programs[1]) << "the glow part's runs";
  EXPECT_NE(programs[2], programs[3]) << "the lines part's runs";
}

// The demo's star, rounded, lists more rivals than a program writes out (its lists are
// looped over); the units before and after it in the setup have short lists. Each part then
// draws three runs: the units before the star and those after it with one program, the star
// with one of its own, so the star's lists do not make every other unit loop; the still
// frames stay one picture whichever programs drew them.
TEST(LookCycleTrace, ACrowdedUnitDrawsWithAProgramOfItsOwn) {
  TracedHost traced;
  std::string error;
  ASSERT_TRUE(traced.open(&error, false)) << error;
  traced.host.set("Corner Radius", 10);
  ASSERT_TRUE(traced.showSetup(kDemoSetup))
      << "the demo's slices or the general program never came";
  ASSERT_TRUE(traced.showLook(1, 30, 1)) << "a still frame of the look differs from the others";
  const std::vector<std::uint32_t> programs = traced.lastFrameLinePrograms();
  ASSERT_EQ(programs.size(), 6u) << "two parts of three runs each";
  for (const size_t part : {size_t(0), size_t(3)}) {
    SCOPED_TRACE(part == 0 ? "glow part" : "lines part");
    EXPECT_EQ(programs[part], programs[part + 2]) << "the units before and after the star";
    EXPECT_NE(programs[part], programs[part + 1]) << "the star";
  }
}

}  // namespace

namespace {

// Without the parallel compile extension: one build in flight at a time, its link status read
// no earlier than the frame after its link, no completion query; the pictures as before.
TEST(LookCycleTrace, WithoutParallelCompileOneBuildAtATimeAskedAFrameLater) {
  if (!std::filesystem::is_regular_file(kRealSetup)) GTEST_SKIP() << "no collected setups";
  TracedHost traced;
  std::string error;
  ASSERT_TRUE(traced.open(&error, true)) << error;
  ASSERT_TRUE(traced.showSetup()) << "the setup's slices or the general program never came";
  for (int look = 2; look <= 6; ++look) {
    SCOPED_TRACE("look " + std::to_string(look));
    EXPECT_TRUE(traced.showLook(look, 6, 1)) << "a still frame of the look differs";
  }
  traced.trace.hideParallelCompile(false);

  std::map<std::uint32_t, int> linkedIn;  // line programs linked in a frame, status not asked
  int linked = 0, completionQueries = 0;
  for (const GlTraceEvent& e : traced.pull()) {
    if (e.frame <= 0 || !e.line) continue;
    if (e.call == GlCall::kLinkProgram) {
      EXPECT_TRUE(linkedIn.empty()) << "frame " << e.frame << ": a second build in flight";
      linkedIn[e.name] = e.frame;
      ++linked;
    } else if (e.call == GlCall::kGetProgramiv) {
      if (e.pname == hostlib::kGlCompletionStatus) ++completionQueries;
      const auto it = linkedIn.find(e.name);
      if (it == linkedIn.end()) continue;
      EXPECT_GT(e.frame, it->second) << "link status read in the frame of the link";
      linkedIn.erase(it);
    }
  }
  EXPECT_GT(linked, 0);
  EXPECT_EQ(completionQueries, 0);
}

}  // namespace

namespace {

// The still frame of each look, and the general program's line draws in that frame.
struct LookPictures {
  std::vector<hostlib::Image> pictures;
  std::vector<int> generalDraws;
  int failedLinks = 0;  // line programs whose link status came back false
};

LookPictures showEveryLook(int interfaceLimit) {
  LookPictures out;
  TracedHost traced;
  std::string error;
  EXPECT_TRUE(traced.open(&error, false, interfaceLimit)) << error;
  // Dashes placed by the host's bar phase, which moves once and then stands: the pictures of
  // two hosts do not depend on how long their frames took.
  traced.host.set("BPM Sync", 1);
  traced.barPhase = 0.1f;
  traced.frame(0);
  traced.barPhase = 0.3f;
  if (!traced.showSetup()) {
    ADD_FAILURE() << "the setup's slices or the general program never came";
    return out;
  }
  std::vector<int> stillFrames;
  for (int look = 1; look <= kLooks; ++look) {
    SCOPED_TRACE("look " + std::to_string(look));
    EXPECT_TRUE(traced.showLook(look, 4, 1)) << "a still frame of the look differs";
    out.pictures.push_back(traced.frame(1));
    stillFrames.push_back(traced.frameNumber);
  }
  traced.trace.limitInterface(0);
  std::map<int, int> generalIn;
  std::uint32_t general = 0;
  for (const GlTraceEvent& e : traced.pull()) {
    if (!e.line) continue;
    if (e.call == GlCall::kLinkProgram && e.frame == 0 && general == 0) general = e.name;
    if (e.call == GlCall::kDraw && e.name == general) ++generalIn[e.frame];
    if (e.call == GlCall::kGetProgramiv && e.pname != hostlib::kGlCompletionStatus && e.result == 0)
      ++out.failedLinks;
  }
  for (int frame : stillFrames) out.generalDraws.push_back(generalIn[frame]);
  return out;
}

// A context that admits only GL 4.1's guaranteed 64 interface components gets specialised
// programs that fit it: every look's programs link and draw, and the pictures are those of
// this driver's wider interface, bit for bit.
TEST(LookCycleTrace, WithTheGuaranteedInterfaceEveryLookDrawsItsOwnProgramsAndTheSameBits) {
  if (!std::filesystem::is_regular_file(kRealSetup)) GTEST_SKIP() << "no collected setups";
  const LookPictures narrow = showEveryLook(64);
  const LookPictures wide = showEveryLook(0);
  ASSERT_EQ(narrow.pictures.size(), size_t(kLooks));
  ASSERT_EQ(wide.pictures.size(), size_t(kLooks));
  EXPECT_EQ(narrow.failedLinks, 0);
  EXPECT_EQ(wide.failedLinks, 0);
  for (int i = 0; i < kLooks; ++i) {
    SCOPED_TRACE("look " + std::to_string(i + 1));
    EXPECT_EQ(narrow.generalDraws[size_t(i)], 0) << "the general program drew the still frame";
    EXPECT_EQ(
        hostlib::countDifferentPixels(narrow.pictures[size_t(i)], wide.pictures[size_t(i)], 0), 0u);
  }
}

}  // namespace
