// Runs the parser over the host-written setup files collected beside the project, when that
// folder is present: every file parses, and the slice counts are those the files hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "slices/screen_setup.h"
#include "temp_tree.h"

namespace {

TEST(RealSetups, ParseWithTheExpectedSlices) {
  const std::filesystem::path dir = MAROVESQUE_SHARED_SETUPS;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no collected setups at " << dir;
  // Kept slices per file: masks dropped; DmxSlices count only after a Screen was seen.
  const std::map<std::string, size_t> expected = {
      {"Collecti-FROG__resolume-arena__Workshop.xml", 14},
      {"arena-7.27__preferences-full.xml", 1},
      {"dramamine__bermuda__AdvancedOutput.xml", 0},
      {"dramamine__bermuda__Bermuda_PROD.xml", 0},
      {"dramamine__bermuda__LD_Camp_Final.xml", 151},
      {"matzemayr__Resolume-Arena__2_Faces.xml", 38},
      {"tolchx__Resolume-Pixelmap-preview-3D__AMK_DEFINTIVO_1.xml", 27},
  };
  size_t files = 0, checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".xml") continue;
    const std::string name = entry.path().filename().string();
    ScreenSetupContent c;
    ASSERT_TRUE(parseScreenSetup(testing_files::readFile(entry.path().string()), c)) << name;
    ++files;
    for (const Slice& s : c.slices) {
      EXPECT_FALSE(s.name.empty()) << name;
      EXPECT_GE(s.pointCount(), 3) << name;
    }
    const auto it = expected.find(name);
    if (it == expected.end()) continue;
    EXPECT_EQ(c.slices.size(), it->second) << name;
    ++checked;
  }
  EXPECT_GE(files, 20u);
  EXPECT_EQ(checked, expected.size());
}

}  // namespace
