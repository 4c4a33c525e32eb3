// Four instances of the effect on one context, one per layer as a host with four layers runs
// them, all reading the same screen setup: the process keeps one slice watcher, which opens the
// file at most once per watcher period however many instances draw from it. The opens are
// counted from outside the module, by the file system's notifications (Linux only).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render_fixture.h"
#include "slices/temp_tree.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace render_test {
namespace {

#if defined(__linux__)

using Clock = std::chrono::steady_clock;

// The watcher rescans once a second.
constexpr auto kWatcherPeriod = std::chrono::milliseconds(1000);
constexpr int kInstances = 4;

// Counts the opens of one file name in a folder (IN_OPEN on the folder), by any thread of any
// process: in this test only the module's watcher opens the setup file.
class OpenCounter {
 public:
  OpenCounter(const std::string& folder, const std::string& name) : name_(name) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  bool valid() const { return fd_ >= 0; }
  // Opens of the file since the last call.
  int take() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) && event->len > 0 && name_ == event->name) ++opens;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

bool red(const Pixel& p) { return p.r > 200 && p.g < 60 && p.b < 60 && p.a > 200; }

// A rectangle straddling the frame's middle row, composition px, y down; the outer line lies
// 1.5 px inside its left side.
const std::vector<std::array<float, 2>> kRect = {{20, 20}, {140, 20}, {140, 70}, {20, 70}};
bool showsRect(const hostlib::Image& im) { return red(pixelAt(im, 21, 45)); }

TEST(Instances, FourInstancesShareOneWatcherThatReadsTheFileOncePerPeriod) {
  testing_files::TempDir dir;
  const std::string path = dir / "stage.xml";
  const std::string text = setupXml({kRect});
  ASSERT_TRUE(replaceFile(path, text));
  OpenCounter opens(dir.str(), "stage.xml");
  ASSERT_TRUE(opens.valid());

  RenderHost host;
  std::string error;
  ASSERT_TRUE(host.open(&error)) << error;
  host.plainLines();
  // Instance 0 is the fixture's; three more, each drawing into its own layer.
  std::vector<std::unique_ptr<hostlib::Instance>> more;
  std::vector<hostlib::HostFramebuffer> layers(kInstances - 1);
  for (hostlib::HostFramebuffer& layer : layers) {
    ASSERT_TRUE(layer.create(kWidth, kHeight));
    more.push_back(host.module->instantiate(hostlib::viewportOf(layer)));
    ASSERT_TRUE(more.back());
  }
  const auto setAll = [&](const std::string& name, float value) {
    ASSERT_TRUE(host.set(name, value));
    for (const auto& instance : more) instance->setFloat(uint32_t(host.index(name)), value);
  };
  setAll("Slices", 0);  // "Advanced Output"
  ASSERT_TRUE(host.setText("Preset File", path));
  for (const auto& instance : more)
    instance->setText(uint32_t(host.index("Preset File")), path.c_str());

  // Instance 0 alone until the file's slices show: the watcher runs.
  const Clock::time_point deadline = Clock::now() + 5 * kWatcherPeriod;
  bool shown = false;
  while (!shown && Clock::now() < deadline) {
    shown = showsRect(host.frameAndRead());
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(shown);
  const size_t threadsWithOne = hostlib::processThreadCount();
  const auto frameAll = [&] {
    EXPECT_TRUE(host.frame());
    for (size_t k = 0; k < more.size(); ++k)
      EXPECT_FALSE(hostlib::failed(hostlib::processFrame(*more[k], &host.input, layers[k])));
  };
  for (int i = 0; i < 3; ++i) frameAll();
  EXPECT_EQ(hostlib::processThreadCount(), threadsWithOne) << "a watcher per instance";

  // The file changes every 100 ms (a new last-write time each time, renamed into place so no
  // read meets half a file) while the four instances draw frames: every scan finds a change and
  // reads it, so the opens count the scans that read. One watcher scans once per period; a scan
  // per instance or per frame would open it many times more.
  opens.take();
  const auto window = 3 * kWatcherPeriod + kWatcherPeriod / 2;
  const Clock::time_point start = Clock::now();
  int rewrites = 0;
  Clock::time_point nextRewrite = start;
  while (Clock::now() - start < window) {
    if (Clock::now() >= nextRewrite) {
      const std::string next = dir / "next.xml";
      testing_files::writeFile(next, text);
      testing_files::setStamp(next, ++rewrites);
      std::filesystem::rename(next, path);
      nextRewrite += std::chrono::milliseconds(100);
    }
    frameAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int counted = opens.take();
  // 3.5 periods hold at most 4 scans. At least 2 even on a loaded machine, where a scan may
  // start late.
  EXPECT_LE(counted, 4) << rewrites << " rewrites";
  EXPECT_GE(counted, 2) << rewrites << " rewrites";
  std::printf("%d instances, %d rewrites in %lld ms: the file was opened %d times\n", kInstances,
              rewrites, (long long)window.count(), counted);

  for (auto& instance : more) instance.reset();
  for (hostlib::HostFramebuffer& layer : layers) layer.release();
  host.close();
}

#else

TEST(Instances, FourInstancesShareOneWatcherThatReadsTheFileOncePerPeriod) {
  GTEST_SKIP() << "file open notifications are counted on Linux only";
}

#endif

}  // namespace
}  // namespace render_test
