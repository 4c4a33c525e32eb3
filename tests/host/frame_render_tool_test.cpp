// The preview tool's render command drives the module as a host does: the effect's background
// passes the checker input through unchanged; several frames give numbered files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "hostlib/gl_host.h"

namespace {

namespace fs = std::filesystem;

int runTool(const std::string& arguments) {
  std::string command = std::string("\"") + MAROVESQUE_TOOL_PATH + "\" render " + arguments;
#ifdef _WIN32
  // cmd.exe /c drops the first and last quote of a command that starts with one.
  command = "\"" + command + "\"";
#endif
  return std::system(command.c_str());
}

TEST(RenderTool, CheckerInputComesOutUnchanged) {
  const fs::path dir =
      fs::temp_directory_path() / ("render_tool_" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  const std::string out = (dir / "frame.png").string();
  // "FX Opacity" 0: the lines add nothing, the background is the input at "Source Mix" 1.
  ASSERT_EQ(runTool("--size 96x64 --input checker --set \"FX Opacity=0\" --out \"" + out + "\""),
            0);
  hostlib::Image written, checker;
  std::string error;
  ASSERT_TRUE(hostlib::readPng(out, &written, &error)) << error;
  ASSERT_TRUE(hostlib::makePattern("checker", 96, 64, &checker));
  EXPECT_EQ(hostlib::countDifferentPixels(written, checker), 0u);

  ASSERT_EQ(runTool("--size 32x16 --input bars --frames 3 --fps 120 --bpm 128 --set \"Source "
                    "Mix=0.5\" --out \"" +
                    out + "\""),
            0);
  for (const char* name : {"frame_0000.png", "frame_0001.png", "frame_0002.png"})
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
  EXPECT_NE(runTool("--set \"No Such Parameter=1\" --size 8x8 --out \"" + out + "\""), 0);
  fs::remove_all(dir);
}

}  // namespace
