// The process-wide slice source: one watcher thread that finds the host's screen setup file,
// reads it about once a second (or at once on request) and publishes the slices as
// immutable, versioned snapshots shared by reference count.
//
// Lifecycle: every frame calls SliceSource::instance().start(), setPresetPath() and
// current(); a "Reload Slices" press calls requestRescan(). When the host unloads the module
// its unload callback must call
//
//     SliceSource::instance().stop();
//
// which stops the watcher and joins it before the module's code goes away (a scan in
// progress gives up between read chunks and during parsing, so the join is prompt). A host
// that unloads without it is survived too: on Windows the watcher holds its own reference to
// the module while it runs (platform/thread.h), elsewhere the module's teardown stops it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "slices/discovery.h"
#include "slices/screen_setup.h"
#include "slices/slice_snapshot.h"

class SliceSource {
 public:
  // The one service of the process, created on first use and never destroyed (so a watcher
  // still held at process exit never runs a destructor).
  static SliceSource& instance();

  // A service of its own; `documents` replaces the user's Documents folder in discovery
  // (tools and tests). The destructor stops and joins the watcher.
  SliceSource();
  explicit SliceSource(std::optional<std::string> documents);
  ~SliceSource();
  SliceSource(const SliceSource&) = delete;
  SliceSource& operator=(const SliceSource&) = delete;

  // Starts the watcher if it is not running; cheap when it is.
  void start();
  // `path` is the trimmed "Preset File" text; empty means "discover". Only a change counts.
  void setPresetPath(const std::string& path);
  // Makes the next scan re-read the file even if its path and stamp did not change.
  void requestRescan();
  // The current snapshot (never null): one lock and one reference-count increment.
  std::shared_ptr<const SliceSnapshot> current() const;
  // Stops the watcher: a scan in progress is abandoned (publishing nothing) and the thread
  // is joined. Waits at most kStopTimeout; a no-op when not started.
  void stop();

  // Watcher period and the longest stop() waits for the watcher to leave.
  static constexpr std::chrono::milliseconds kPeriod{1000};
  static constexpr std::chrono::milliseconds kStopTimeout{3000};
  // Largest file read (bytes).
  static constexpr size_t kMaxFileBytes = 48u * 1024u * 1024u;

  // Observation for tools and tests: scans completed (abandoned ones included), the forced
  // ones among them (a reload press or a new preset path), files read for parsing, and the
  // reads among them that kept the previous slices because the file could not be read or
  // parsed whole (a writer at work, a broken file).
  struct Counters {
    uint64_t scans = 0;
    uint64_t forcedScans = 0;
    uint64_t reads = 0;
    uint64_t keptReads = 0;
  };
  Counters counters() const;
  // Waits until every counter has reached `minimum` or `timeout` has passed; true when they
  // have.
  bool waitForCounters(const Counters& minimum, std::chrono::milliseconds timeout) const;
  // True while a watcher thread runs its loop.
  bool watcherAlive() const;

 private:
  static void runWatcher(void* self);
  void watcherLoop();
  void scan();
  void countScan(bool forced);  // with mutex_ held

  mutable std::mutex mutex_;
  mutable std::condition_variable wakeup_;
  PinnedThread thread_;
  bool alive_ = false;
  bool stopRequested_ = false;
  bool started_ = false;
  // Mirrors stopRequested_ for the reader and parser, which poll it without the lock.
  std::atomic<bool> abandonScan_{false};
  std::shared_ptr<const SliceSnapshot> current_;
  std::string presetPath_;
  bool rescanRequested_ = false;
  int32_t versionCounter_ = 1;
  std::string lastPath_;
  int64_t lastStamp_ = -1;
  Counters counters_;
  const std::optional<std::string> documents_;
  PreferencesCache cache_;  // watcher thread only
};
