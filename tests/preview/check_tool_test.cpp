// The check command measures frames rendered through the module: 0 on a clean picture, and
// above 0 for each fault it is made to find, on the smallest case that shows it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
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

// Representative cases, each of which once showed a fault the check counts: a fill drawn as
// the slices' bounding boxes, glow that veiled the picture, a grid whose bottom rows were
// missing, dash shapes drawn as flares past the short ends of strips, glow cut off by a quad's
// straight edge past a spike. All clean now; picture_check_test shows that each measure
// would count such a fault.
TEST(CheckTool, RepresentativeCasesAreClean) {
  const std::string setups = MAROVESQUE_SHARED_SETUPS;
  const std::string cases[] = {
      "--set \"Fill Opacity=0.6\" --size 480x270",
      "--set \"Glow Size=80\" --size 480x270 --input black",
      "--grid 64x36 --size 480x270",
      "--look Marquee --size 480x270",
      "--file \"" + setups +
          "/dramamine__bermuda__LD_Camp_Final.xml\" --look \"Diamond Chain\" --input black "
          "--size 1920x1080",
      "--file \"" + setups +
          "/matzemayr__Resolume-Arena__2_Faces.xml\" --set \"Slice From=23\" --set \"Slice "
          "To=23\" --size 960x540",
  };
  // The setup-file cases need the collected setups beside the checkout.
  const bool haveSetups = std::filesystem::is_directory(setups);
  for (const std::string& arguments : cases) {
    if (!haveSetups && arguments.find("--file") != std::string::npos) continue;
    const Counts c = runCheck(arguments);
    EXPECT_EQ(c.beyondReach, 0) << arguments;
    EXPECT_EQ(c.hardSteps, 0) << arguments;
    EXPECT_EQ(c.darker, 0) << arguments;
    EXPECT_EQ(c.fillOutside, 0) << arguments;
    EXPECT_EQ(c.emptyCells, 0) << arguments;
    EXPECT_EQ(c.status, 0) << arguments;
  }
}

}  // namespace
