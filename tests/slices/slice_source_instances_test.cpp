// The slice source as several instances of the effect use it: every frame of every instance
// calls start(), setPresetPath() and current() on the one service, on the host's render thread.
// However many instances call, the watcher scans once per period and reads a changed file once
// per scan. (tests/render/instances_test.cpp shows the same through the module.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "slices/slice_source.h"
#include "temp_tree.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_files::readFile;
using testing_files::setStamp;
using testing_files::TempDir;
using testing_files::writeFile;

const std::string kSetup = readFile(MAROVESQUE_FIXTURES "/setups/two_screens.xml");
constexpr auto kWait = 10s;  // any scan on a loaded machine, short of the test's time limit

TEST(SliceSourceInstances, FourInstancesFramesScanOncePerPeriod) {
  constexpr int kInstances = 4;
  TempDir docs;
  SliceSource source{docs.str()};
  const std::string path = docs / "stage.xml";
  writeFile(path, kSetup);
  setStamp(path, 0);
  // One host frame: each instance's frame asks the service what the effect's frame asks.
  const auto hostFrame = [&] {
    for (int k = 0; k < kInstances; ++k) {
      source.start();
      source.setPresetPath(path);
      EXPECT_TRUE(source.current());
    }
  };
  hostFrame();
  SliceSource::Counters want;
  want.scans = 1;
  want.reads = 1;
  ASSERT_TRUE(source.waitForCounters(want, kWait)) << "no first scan";
  ASSERT_EQ(source.current()->slices.size(), 4u);

  // 3.5 periods of frames about 5 ms apart, the file's stamp changing every 100 ms: every scan
  // finds a change and reads it.
  const SliceSource::Counters before = source.counters();
  const auto window = 3 * SliceSource::kPeriod + SliceSource::kPeriod / 2;
  const Clock::time_point start = Clock::now();
  Clock::time_point nextChange = start;
  int changes = 0;
  while (Clock::now() - start < window) {
    if (Clock::now() >= nextChange) {
      setStamp(path, ++changes);
      nextChange += 100ms;
    }
    hostFrame();
    std::this_thread::sleep_for(5ms);
  }
  const SliceSource::Counters after = source.counters();
  const uint64_t scans = after.scans - before.scans, reads = after.reads - before.reads;
  // 3.5 periods hold at most 4 scans; at least 2 even when a loaded machine starts one late.
  EXPECT_LE(scans, 4u) << changes << " changes";
  EXPECT_GE(scans, 2u) << changes << " changes";
  EXPECT_LE(reads, scans);
  EXPECT_GE(reads, 2u);
  // The same path from every instance at every frame is no change: nothing forced a scan.
  EXPECT_EQ(after.forcedScans, before.forcedScans);
  std::printf("%d instances, %d stamp changes in %lld ms: %llu scans, %llu reads\n", kInstances,
              changes, (long long)window.count(), (unsigned long long)scans,
              (unsigned long long)reads);
  source.stop();
}

}  // namespace
