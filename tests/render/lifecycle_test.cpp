// The scene across the effect's life, through the module: a screen setup edited on disk
// reaches the picture, an instance made in a new GL context after the old one was released
// draws the same picture, and the module's unload stops the slice source's watcher thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

#include "render_fixture.h"
#include "slices/temp_tree.h"

namespace render_test {
namespace {

using Clock = std::chrono::steady_clock;

// The watcher rescans once a second.
constexpr auto kWatcherPeriod = std::chrono::milliseconds(1000);

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
    host.plainLines();
  }

  // Frames until `shows` holds for the picture or the deadline passes; the time of the first
  // frame that showed it, or nothing.
  template <typename Predicate>
  bool frameUntil(Predicate shows, Clock::time_point deadline, Clock::time_point* when) {
    while (Clock::now() < deadline) {
      const hostlib::Image image = host.frameAndRead();
      const Clock::time_point drawn = Clock::now();
      if (image.width == kWidth && shows(image)) {
        if (when) *when = drawn;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  RenderHost host;
  testing_files::TempDir dir;
};

bool red(const Pixel& p) { return p.r > 200 && p.g < 60 && p.b < 60 && p.a > 200; }

// Two setups whose rectangles both straddle the frame's middle row (y = 45), composition px,
// y down; the outer line lies 1.5 px inside the left side of each.
const std::vector<std::array<float, 2>> kFirstRect = {{20, 20}, {140, 20}, {140, 70}, {20, 70}};
const std::vector<std::array<float, 2>> kSecondRect = {{40, 10}, {120, 10}, {120, 80}, {40, 80}};
bool showsFirst(const hostlib::Image& im) {
  return red(pixelAt(im, 21, 45)) && !red(pixelAt(im, 41, 45));
}
bool showsSecond(const hostlib::Image& im) {
  return red(pixelAt(im, 41, 45)) && pixelAt(im, 21, 45).a == 0;
}

TEST_F(Lifecycle, ASetupEditedOnDiskReachesThePictureWithinTwoWatcherPeriods) {
  const std::string first = setupXml({kFirstRect});
  const std::string second = setupXml({kSecondRect});
  const std::string path = dir / "stage.xml";
  ASSERT_TRUE(replaceFile(path, first));
  ASSERT_TRUE(host.set("Slices", 0));  // "Advanced Output"
  ASSERT_TRUE(host.setText("Preset File", path));
  ASSERT_TRUE(frameUntil(showsFirst, Clock::now() + 5 * kWatcherPeriod, nullptr));

  const Clock::time_point written = Clock::now();
  ASSERT_TRUE(replaceFile(path, second));
  Clock::time_point shown;
  ASSERT_TRUE(frameUntil(showsSecond, written + 5 * kWatcherPeriod, &shown));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(shown - written);
  // Slack for the frames and the scan themselves on a busy two-core machine.
  EXPECT_LE(took, 2 * kWatcherPeriod + std::chrono::milliseconds(250)) << took.count() << " ms";
  std::printf("setup edit reached the picture after %lld ms\n", (long long)took.count());
}

TEST_F(Lifecycle, ReloadSlicesRereadsAnUnchangedStampOncePerPress) {
  // The watcher re-reads a file only when its path or last-write time changed: a file
  // rewritten under its old time stays unread until "Reload Slices" is pressed, and one press
  // makes one re-read.
  namespace fs = std::filesystem;
  const std::string path = dir / "stage.xml";
  ASSERT_TRUE(replaceFile(path, setupXml({kFirstRect})));
  ASSERT_TRUE(host.set("Slices", 0));  // "Advanced Output"
  ASSERT_TRUE(host.setText("Preset File", path));
  ASSERT_TRUE(frameUntil(showsFirst, Clock::now() + 5 * kWatcherPeriod, nullptr));
  const fs::file_time_type stamp = fs::last_write_time(path);
  // Written beside it under the old time, then renamed over it: no scan sees a new time.
  const auto rewrite = [&](const std::vector<std::array<float, 2>>& rect) {
    const std::string next = dir / "next.xml";
    ASSERT_TRUE(replaceFile(next, setupXml({rect})));
    fs::last_write_time(next, stamp);
    fs::rename(next, path);
  };
  // Frames over a watcher period and a half (a scan or two) never show `unread`.
  const auto staysUnread = [&](bool (*unread)(const hostlib::Image&)) {
    return !frameUntil(unread, Clock::now() + kWatcherPeriod * 3 / 2, nullptr);
  };

  rewrite(kSecondRect);
  // Where the file system lets the watcher see the rewrite anyway (Windows under Wine), the
  // test cannot tell a press from a scan.
  if (!staysUnread(showsSecond)) GTEST_SKIP() << "read without a press: the test cannot tell";
  ASSERT_TRUE(host.set("Reload Slices", 1));  // a press: the host's value rises across 0.5
  EXPECT_TRUE(frameUntil(showsSecond, Clock::now() + 3 * kWatcherPeriod, nullptr));

  // The press was consumed: the next rewrite waits for the next press.
  ASSERT_TRUE(host.set("Reload Slices", 0));
  rewrite(kFirstRect);
  EXPECT_TRUE(staysUnread(showsFirst)) << "one press re-read the file more than once";
  ASSERT_TRUE(host.set("Reload Slices", 1));
  EXPECT_TRUE(frameUntil(showsFirst, Clock::now() + 3 * kWatcherPeriod, nullptr));
}

TEST_F(Lifecycle, AnInstanceInANewContextRebuildsEverything) {
  // Grid cells with rounded corners, dashes standing still: one fixed picture.
  auto configure = [this] {
    ASSERT_TRUE(host.set("Slices", 1));  // "Grid"
    ASSERT_TRUE(host.set("Grid Columns", 3));
    ASSERT_TRUE(host.set("Grid Rows", 2));
    ASSERT_TRUE(host.set("Grid Gap", 4));
    ASSERT_TRUE(host.set("Corner Radius", 6));
    ASSERT_TRUE(host.set("Outer Thickness", 2));
    ASSERT_TRUE(host.set("Middle Thickness", 3));
    ASSERT_TRUE(host.set("Middle Distance", 5));
    ASSERT_TRUE(host.set("Inner Thickness", 1.5f));
    ASSERT_TRUE(host.set("Inner Distance", 11));
    ASSERT_TRUE(host.set("Dashed Line", 0));
    ASSERT_TRUE(host.set("Dash Length", 8));
    ASSERT_TRUE(host.set("Dash Gap", 6));
    ASSERT_TRUE(host.set("Dash Speed", 0));
    ASSERT_TRUE(host.set("Glow", 0.5f));
  };
  configure();
  const hostlib::Image before = host.frameAndRead();
  ASSERT_EQ(before.width, kWidth);
  dumpPicture(before, "grid before");

  // Code 19 releases the instance's GL objects; then the host's context goes too.
  host.target.bind();
  host.instance.reset();
  host.input.release();
  host.target.release();

  hostlib::GlContext second;
  std::string error;
  ASSERT_TRUE(second.create(&error)) << error;
  ASSERT_TRUE(host.input.create(host.picture));
  ASSERT_TRUE(host.target.create(kWidth, kHeight));
  const hostlib::GlObjectCounts bare = hostlib::countGlObjects();
  host.target.bind();
  host.instance = host.module->instantiate(hostlib::viewportOf(host.target));
  ASSERT_TRUE(host.instance);
  host.plainLines();
  configure();
  const hostlib::Image after = host.frameAndRead();
  ASSERT_EQ(after.width, kWidth);
  EXPECT_EQ(hostlib::countDifferentPixels(before, after, 0), 0u);

  host.target.bind();
  host.instance.reset();
  const hostlib::GlObjectCounts left = hostlib::countGlObjects();
  EXPECT_EQ(left.textures, bare.textures);
  EXPECT_EQ(left.buffers, bare.buffers);
  EXPECT_EQ(left.programs, bare.programs);
  EXPECT_EQ(left.vertexArrays, bare.vertexArrays);
  host.input.release();
  host.target.release();
  second.destroy();
  ASSERT_TRUE(ensureContext(&error)) << error;
}

size_t threadCount() { return hostlib::processThreadCount(); }

TEST_F(Lifecycle, TheModulesUnloadStopsTheSliceWatcher) {
  ASSERT_TRUE(host.frame());  // the first frame starts the watcher
  const size_t running = threadCount();
  host.target.bind();
  host.instance.reset();
  ASSERT_EQ(host.module->deinitialise(), ffgl::kSuccess);  // code 2: the unload callback
  EXPECT_EQ(threadCount(), running - 1);
  host.module.reset();  // unmapping the code under a live watcher would crash here
}

}  // namespace
}  // namespace render_test
