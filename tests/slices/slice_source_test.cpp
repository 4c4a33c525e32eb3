// The slice source service with its real watcher thread: versions, rescans, failures and
// stopping. Waits are bounded and driven by the service's own scan notifications.
#include "slices/slice_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_tree.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;
using testing_files::readFile;
using testing_files::setStamp;
using testing_files::TempDir;
using testing_files::writeFile;

const std::string kSetup = readFile(MAROVESQUE_FIXTURES "/setups/two_screens.xml");
// Long enough for any scan on a loaded machine, short of the tests' own time limits.
constexpr auto kWait = 10s;

// A service of its own, with an empty Documents tree.
struct Service {
  TempDir docs;
  SliceSource source{docs.str()};

  // Waits for one more scan of any kind (the first one, or the next period's) and returns the
  // snapshot then.
  std::shared_ptr<const SliceSnapshot> nextScan() {
    SliceSource::Counters want = source.counters();
    ++want.scans;
    EXPECT_TRUE(source.waitForCounters(want, kWait)) << "no scan finished";
    return source.current();
  }
  // Waits for the first scan of this service.
  std::shared_ptr<const SliceSnapshot> firstScan() {
    SliceSource::Counters want;
    want.scans = 1;
    EXPECT_TRUE(source.waitForCounters(want, kWait)) << "no first scan";
    return source.current();
  }
  // Presses reload, or sets a preset path, and waits for the scan that this asked for.
  std::shared_ptr<const SliceSnapshot> reload() {
    return forcedScanAfter([this] { source.requestRescan(); });
  }
  std::shared_ptr<const SliceSnapshot> switchTo(const std::string& path) {
    return forcedScanAfter([&] { source.setPresetPath(path); });
  }
  template <class Action>
  std::shared_ptr<const SliceSnapshot> forcedScanAfter(Action action) {
    SliceSource::Counters want = source.counters();
    ++want.forcedScans;
    action();
    EXPECT_TRUE(source.waitForCounters(want, kWait)) << "no forced scan finished";
    return source.current();
  }
};

TEST(SliceSource, PublishesTheFirstSnapshotAsVersion2) {
  Service s;
  const std::string path = s.docs / "setup.xml";
  writeFile(path, kSetup);
  EXPECT_EQ(s.source.current()->version, 0);
  EXPECT_TRUE(s.source.current()->slices.empty());
  s.source.setPresetPath(path);
  s.source.start();
  const auto snap = s.firstScan();
  EXPECT_EQ(snap->version, 2);
  EXPECT_EQ(snap->slices.size(), 4u);
  EXPECT_EQ(snap->sourcePath, path);
  EXPECT_EQ(snap->compWidth, 1920.0f);
  EXPECT_EQ(s.source.counters().reads, 1u);
}

TEST(SliceSource, RescansOnlyWhenAskedOrChanged) {
  Service s;
  const std::string a = s.docs / "a.xml", b = s.docs / "b.xml";
  writeFile(a, kSetup);
  writeFile(b, kSetup);
  setStamp(a, 1);
  s.source.setPresetPath(a);
  s.source.start();
  const auto first = s.firstScan();
  ASSERT_EQ(first->version, 2);

  // The same path at every frame wakes nobody.
  SliceSource::Counters next = s.source.counters();
  ++next.scans;
  for (int i = 0; i < 100; ++i) s.source.setPresetPath(a);
  EXPECT_FALSE(s.source.waitForCounters(next, 150ms));

  // A reload press reads the file again but publishes nothing new.
  EXPECT_EQ(s.reload()->version, 2);
  EXPECT_EQ(s.source.counters().reads, 2u);

  // A new stamp with the same slices keeps the version; a moved point does not.
  setStamp(a, 2);
  EXPECT_EQ(s.reload()->version, 2);
  std::string moved = kSetup;
  moved.replace(moved.find("x=\"960\" y=\"0\""), 13, "x=\"961\" y=\"0\"");
  writeFile(a, moved);
  setStamp(a, 3);
  const auto edited = s.reload();
  EXPECT_EQ(edited->version, 3);
  EXPECT_EQ(edited->slices[0].points[2], 961.0f);

  // A second file with the same content is a change of source, and wakes the watcher at once.
  const auto before = std::chrono::steady_clock::now();
  const auto other = s.switchTo(b);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms);
  EXPECT_EQ(other->version, 4);
  EXPECT_EQ(other->sourcePath, b);

  // Holders of older snapshots keep their slices.
  EXPECT_EQ(first->slices[0].points[2], 960.0f);
  EXPECT_EQ(first->version, 2);
}

TEST(SliceSource, HandlesDeletedAndBrokenFiles) {
  Service s;
  const std::string path = s.docs / "setup.xml";
  writeFile(path, kSetup);
  setStamp(path, 1);
  s.source.setPresetPath(path);
  s.source.start();
  ASSERT_EQ(s.firstScan()->version, 2);

  // A replacement that does not parse keeps the slices, and is retried at every scan.
  writeFile(path, "<XmlState>cut off before the screen setup");
  setStamp(path, 2);
  auto snap = s.reload();
  EXPECT_EQ(snap->version, 2);
  EXPECT_EQ(snap->slices.size(), 4u);
  const uint64_t reads = s.source.counters().reads;
  s.nextScan();  // the next period's scan
  EXPECT_GE(s.source.counters().reads, reads + 1);

  // Deleting the file publishes an empty snapshot; restoring it publishes the slices again.
  std::filesystem::remove(path);
  snap = s.reload();
  EXPECT_EQ(snap->version, 3);
  EXPECT_TRUE(snap->slices.empty());
  EXPECT_TRUE(snap->sourcePath.empty());
  writeFile(path, kSetup);
  snap = s.reload();
  EXPECT_EQ(snap->version, 4);
  EXPECT_EQ(snap->slices.size(), 4u);
}

TEST(SliceSource, DiscoversTheHostSetupWithoutAPresetPath) {
  Service s;
  writeFile(s.docs / "Resolume Arena/Preferences/AdvancedOutput.xml", kSetup);
  s.source.start();
  const auto snap = s.firstScan();
  EXPECT_EQ(snap->version, 2);
  EXPECT_EQ(snap->sourcePath, s.docs / "Resolume Arena/Preferences/AdvancedOutput.xml");
  EXPECT_EQ(snap->slices.size(), 4u);
}

TEST(SliceSource, StopsAtOnceAndStartsAgain) {
  Service s;
  s.source.stop();  // without start: nothing happens
  EXPECT_FALSE(s.source.watcherAlive());

  const std::string path = s.docs / "setup.xml";
  writeFile(path, kSetup);
  s.source.setPresetPath(path);
  s.source.start();
  s.source.start();  // a no-op
  ASSERT_EQ(s.firstScan()->version, 2);
  ASSERT_TRUE(s.source.watcherAlive());

  // The watcher is waiting for its next period: stop wakes it and joins it.
  const auto before = std::chrono::steady_clock::now();
  s.source.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  EXPECT_FALSE(s.source.watcherAlive());
  s.source.stop();  // a second stop does nothing

  // A new watcher keeps the snapshot and publishes only real changes.
  SliceSource::Counters next = s.source.counters();
  ++next.scans;
  s.source.start();
  EXPECT_TRUE(s.source.watcherAlive());
  EXPECT_TRUE(s.source.waitForCounters(next, kWait));
  EXPECT_EQ(s.source.current()->version, 2);
  EXPECT_EQ(s.source.counters().reads, 1u);
}

#ifndef _WIN32
// A file that arrives slowly: a named pipe fed a few kilobytes at a time, forever, like a
// large setup on a slow network share. Without giving up between chunks, the watcher would
// stay inside the read and stop would have to leave it running.
TEST(SliceSource, StopAbandonsASlowReadAndJoins) {
  signal(SIGPIPE, SIG_IGN);  // the writer notices the closed pipe by EPIPE
  Service s;
  const std::string fifo = s.docs / "slow.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> writerDone{false};
  std::atomic<size_t> written{0};
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // returns once the watcher opens it
    if (fd < 0) return;
    std::string chunk = "<XmlState><ScreenSetup><screens>";
    while (chunk.size() < 4096) chunk += "<v x=\"1\" y=\"2\"/>";
    while (!writerDone) {
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n <= 0) break;
      written += static_cast<size_t>(n);
      std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
  });

  s.source.setPresetPath(fifo);
  s.source.start();
  // Wait until the watcher is well inside the read.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (written < 3 * kReadChunk && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_GE(written.load(), 3 * kReadChunk);

  const auto before = std::chrono::steady_clock::now();
  s.source.stop();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, 1s);
  EXPECT_FALSE(s.source.watcherAlive());
  EXPECT_EQ(s.source.current()->version, 0);  // nothing published
  writerDone = true;
  writer.join();
}
#endif

// The host rewrites its setup file while the watcher reads it: truncated, then written a few
// kilobytes at a time. A scan that meets the file half written must keep the previous slices,
// so every published snapshot holds the old or the new list whole, never a part of one.
TEST(SliceSource, KeepsWholeSlicesWhileTheHostWritesTheFile) {
  // A large host-written setup when the collected files are present, otherwise a large one
  // grown from the project's fixture; the other list is the fixture's four slices.
  std::string large = readFile(MAROVESQUE_SHARED_SETUPS "/dramamine__bermuda__LD_Camp_Final.xml");
  if (large.empty()) {
    const size_t first = kSetup.find("<Slice ");
    const size_t last = kSetup.find("</Slice>") + 8;
    const std::string slice = kSetup.substr(first, last - first);
    large = kSetup;
    for (int i = 0; i < 2000; ++i) large.insert(last, slice);
  }
  const std::string texts[2] = {large, kSetup};
  std::vector<Slice> lists[2];
  for (int i = 0; i < 2; ++i) {
    ScreenSetupContent c;
    ASSERT_TRUE(parseScreenSetup(texts[i], c));
    lists[i] = std::move(c.slices);
  }
  ASSERT_NE(lists[0].size(), lists[1].size());
  auto whichList = [&](const std::vector<Slice>& got) {
    for (int i = 0; i < 2; ++i) {
      bool same = got.size() == lists[i].size();
      for (size_t k = 0; same && k < got.size(); ++k)
        same = got[k].name == lists[i][k].name && got[k].points == lists[i][k].points;
      if (same) return i;
    }
    return -1;
  };

  Service s;
  const std::string path = s.docs / "setup.xml";
  writeFile(path, texts[0]);
  s.source.setPresetPath(path);
  s.source.start();
  ASSERT_EQ(whichList(s.firstScan()->slices), 0);

  std::atomic<bool> writerDone{false};
  std::atomic<int> rewrites{0};
  std::thread writer([&] {
    constexpr size_t kChunk = 4096;
    for (int round = 1; !writerDone; ++round) {
      const std::string& text = texts[round % 2];
      std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
      for (size_t at = 0; at < text.size() && !writerDone; at += kChunk) {
        out.write(text.data() + at,
                  static_cast<std::streamsize>(std::min(kChunk, text.size() - at)));
        out.flush();
        std::this_thread::sleep_for(50us);
      }
      out.close();
      ++rewrites;
      std::this_thread::sleep_for(2ms);
    }
  });

  // Poll with reload presses, as fast as the watcher scans.
  int polls = 0, wrong = 0;
  bool seen[2] = {false, false};
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < until || rewrites < 4) {
    const int list = whichList(s.reload()->slices);
    ++polls;
    if (list < 0) {
      ++wrong;
    } else {
      seen[list] = true;
    }
  }
  writerDone = true;
  writer.join();
  const SliceSource::Counters seenCounters = s.source.counters();
  EXPECT_EQ(wrong, 0) << "of " << polls << " polls";
  EXPECT_GT(seenCounters.keptReads, 0u) << "no read met the file half written";
  EXPECT_TRUE(seen[1]) << "the new list was never published";

  // Once the file is whole again, the next scan publishes it.
  writeFile(path, texts[1]);
  EXPECT_EQ(whichList(s.reload()->slices), 1);
  std::printf("[ note ] %d polls during %d rewrites: %llu reads, %llu kept the previous slices\n",
              polls, rewrites.load(), static_cast<unsigned long long>(seenCounters.reads),
              static_cast<unsigned long long>(seenCounters.keptReads));
}

TEST(SliceSource, TheProcessWideServiceIsOne) {
  EXPECT_EQ(&SliceSource::instance(), &SliceSource::instance());
  EXPECT_EQ(SliceSource::instance().current()->version, 0);
  SliceSource::instance().stop();  // never started: a no-op
}

}  // namespace
