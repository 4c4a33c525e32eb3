// The host's own screen setups, chosen in "Preset File": every collected file reaches the
// picture, and the lines land on its slices instead of the whole frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "render_fixture.h"
#include "slices/screen_setup.h"
#include "slices/temp_tree.h"

namespace render_test {
namespace {

constexpr int kSetupWidth = 320;  // output px: enough to see 151 slices
constexpr int kSetupHeight = 180;

// Frames until the picture differs from `from`; the last picture drawn.
hostlib::Image frameUntilChanged(const RenderHost& host, const hostlib::Image& from) {
  hostlib::Image image;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    image = host.frameAndRead();
    if (image.width != kSetupWidth || hostlib::countDifferentPixels(image, from, 8) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return image;
}

TEST(RealSetups, EveryCollectedSetupDrawsItsSlices) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(MAROVESQUE_SHARED_SETUPS)) GTEST_SKIP() << "no collected setups";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(MAROVESQUE_SHARED_SETUPS))
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  RenderHost host;
  std::string error;
  ASSERT_TRUE(host.open(&error, kSetupWidth, kSetupHeight)) << error;
  ASSERT_TRUE(host.set("Frame Only", 1));
  ASSERT_TRUE(host.set("Dash Speed", 0));  // a still picture: only a new setup changes it
  ASSERT_TRUE(host.set("Slices", 2));
  const hostlib::Image fullFrame = host.frameAndRead();

  // Between two files a marker setup of our own (one small square) shows, so that each file's
  // picture is told apart from the one before it.
  testing_files::TempDir dir;
  const std::string marker = dir / "marker.xml";
  ASSERT_TRUE(replaceFile(marker, setupXml({{{60, 30}, {100, 30}, {100, 60}, {60, 60}}})));
  ASSERT_TRUE(host.set("Slices", 0));
  hostlib::Image previous = fullFrame;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_TRUE(host.setText("Preset File", marker));
    const hostlib::Image markerPicture = frameUntilChanged(host, previous);
    ASSERT_TRUE(host.setText("Preset File", file.string()));
    const hostlib::Image image = frameUntilChanged(host, markerPicture);
    ASSERT_EQ(image.width, kSetupWidth);
    dumpPicture(image, "setup " + file.stem().string());
    EXPECT_GT(hostlib::countDifferentPixels(image, markerPicture, 8), 0u);
    // Files without a slice of a plain screen (only DMX screens, or a preference stub whose
    // preset is not collected here) fall back to the whole frame.
    ScreenSetupContent content;
    ASSERT_TRUE(parseScreenSetup(testing_files::readFile(file.string()), content));
    EXPECT_EQ(hostlib::countDifferentPixels(image, fullFrame, 8) == 0, content.slices.empty())
        << content.slices.size() << " slices";
    previous = image;
  }
}

}  // namespace
}  // namespace render_test
