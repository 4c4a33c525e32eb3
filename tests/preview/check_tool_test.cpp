// The check command measures frames rendered through the module: 0 on a clean picture, and
// above 0 for each fault it is made to find, on the smallest case that shows it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Counts {
  long beyondReach = -1, hardSteps = -1, darker = -1, fillOutside = -1, emptyCells = -1;
  int status = -1;
};

Counts runCheck(const std::string& arguments) {
  const std::string command =
      std::string("\"") + MAROVESQUE_TOOL_PATH + "\" check " + arguments + " 2>/dev/null";
  Counts c;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return c;
  char line[256] = {};
  if (std::fgets(line, sizeof line, pipe))
    std::sscanf(line, "beyond_reach=%ld hard_steps=%ld darker=%ld fill_outside=%ld empty_cells=%ld",
                &c.beyondReach, &c.hardSteps, &c.darker, &c.fillOutside, &c.emptyCells);
  const int raw = pclose(pipe);
  c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return c;
}

TEST(CheckTool, CleanGridCountsNothing) {
  const Counts c = runCheck("--grid 4x2 --set \"Glow=0\" --size 480x270");
  EXPECT_EQ(c.beyondReach, 0);
  EXPECT_EQ(c.hardSteps, 0);
  EXPECT_EQ(c.darker, 0);
  EXPECT_EQ(c.fillOutside, 0);
  EXPECT_EQ(c.emptyCells, 0);
  EXPECT_EQ(c.status, 0);
}

TEST(CheckTool, UsageErrors) {
  EXPECT_EQ(runCheck("--frames 3").status, 2);
  EXPECT_EQ(runCheck("--no-such-option").status, 2);
}

// Each of these shows a fault of today's picture; the expectations flip to 0 when it is mended.
struct FaultCase {
  const char* arguments;
  long Counts::*count;
};

TEST(CheckTool, FaultsAreCounted) {
  const std::string twoFaces = std::string("--file \"") + MAROVESQUE_SHARED_SETUPS +
                               "/matzemayr__Resolume-Arena__2_Faces.xml\"";
  const FaultCase cases[] = {
      // Flips to 0 when the fill stays inside the outlines.
      {"--set \"Fill Opacity=0.6\" --size 480x270", &Counts::fillOutside},
      // Flips to 0 when the glow no longer veils what lies under it.
      {"--set \"Glow Size=80\" --size 480x270", &Counts::darker},
      // Flips to 0 when every grid cell gets its lines.
      {"--grid 64x36 --size 480x270", &Counts::emptyCells},
  };
  for (const FaultCase& f : cases) {
    const Counts c = runCheck(f.arguments);
    EXPECT_GT(c.*f.count, 0) << f.arguments;
    EXPECT_EQ(c.status, 1) << f.arguments;
  }
  // Flips to 0 when the glow is no longer cut by a quad's straight edge, and when nothing
  // is drawn beyond the reach.
  const Counts faces =
      runCheck(twoFaces + " --set \"Slice From=23\" --set \"Slice To=23\" --size 960x540");
  EXPECT_GT(faces.hardSteps, 0);
  EXPECT_GT(faces.beyondReach, 0);
  // Flips to 0 when a side too short for its dash period draws no dash: the diamonds of these
  // strips' short ends are drawn as flares past the strips, inside the setup's frame slice.
  const Counts flares = runCheck(std::string("--file \"") + MAROVESQUE_SHARED_SETUPS +
                                 "/dramamine__bermuda__LD_Camp_Final.xml\" --look \"Diamond "
                                 "Chain\" --input black --size 1920x1080");
  EXPECT_GT(flares.beyondReach, 0);
}

}  // namespace
