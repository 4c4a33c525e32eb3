#include "slices/slice_source.h"

#include <utility>

SliceSource& SliceSource::instance() {
  // Never destroyed: a watcher still running at process exit must not meet a destroyed
  // service, and the host may call in from any thread until the very end.
  static SliceSource* const service = new SliceSource();
  return *service;
}

SliceSource::SliceSource() : SliceSource(std::nullopt) {}

SliceSource::SliceSource(std::optional<std::string> documents)
    : current_(std::make_shared<const SliceSnapshot>()), documents_(std::move(documents)) {}

SliceSource::~SliceSource() {
  stop();
  // A watcher that outlived stop's wait (stuck inside a file call) is still ours to join.
  if (thread_.joinable()) thread_.join();
}

void SliceSource::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return;
  stopRequested_ = false;
  abandonScan_.store(false, std::memory_order_relaxed);
  started_ = true;
  if (thread_.joinable()) {
    // A watcher that stop() could not wait for is still in its loop: it sees the cleared
    // request and carries on as the one watcher, so two scans never run at once.
    if (alive_) return;
    // It has left its loop and only returns now; it takes the lock no more.
    thread_.join();
  }
  // Without a watcher the snapshot stays as it is.
  alive_ = thread_.start(&SliceSource::runWatcher, this);
}

void SliceSource::stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!started_) return;
  stopRequested_ = true;
  abandonScan_.store(true, std::memory_order_relaxed);
  wakeup_.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  wakeup_.wait_until(lock, deadline, [this] { return !alive_; });
  const bool stillAlive = alive_;
  lock.unlock();
  // A watcher still alive here is blocked inside an operating-system call (a scan gives up
  // between read chunks and during parsing). Its handle is kept, not detached: a later
  // start adopts it and a later stop (or the destructor) joins it.
  if (thread_.joinable() && !stillAlive) thread_.join();
  lock.lock();
  started_ = false;
}

void SliceSource::setPresetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path == presetPath_) return;
  presetPath_ = path;
  rescanRequested_ = true;
  wakeup_.notify_all();
}

void SliceSource::requestRescan() {
  std::lock_guard<std::mutex> lock(mutex_);
  rescanRequested_ = true;
  wakeup_.notify_all();
}

std::shared_ptr<const SliceSnapshot> SliceSource::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

SliceSource::Counters SliceSource::counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

bool SliceSource::waitForCounters(const Counters& minimum,
                                  std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return wakeup_.wait_for(lock, timeout, [&] {
    return counters_.scans >= minimum.scans && counters_.forcedScans >= minimum.forcedScans &&
           counters_.reads >= minimum.reads;
  });
}

bool SliceSource::watcherAlive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return alive_;
}

void SliceSource::runWatcher(void* self) { static_cast<SliceSource*>(self)->watcherLoop(); }

void SliceSource::watcherLoop() {
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  for (;;) {
    try {
      scan();
    } catch (...) {
      // Memory exhaustion or the like: try again next period.
    }
    lock.lock();
    if (stopRequested_) break;
    const auto deadline = std::chrono::steady_clock::now() + kPeriod;
    while (!rescanRequested_ && !stopRequested_) {
      if (wakeup_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    if (stopRequested_) break;
    lock.unlock();
  }
  alive_ = false;
  wakeup_.notify_all();
}

void SliceSource::countScan(bool forced) {
  ++counters_.scans;
  if (forced) ++counters_.forcedScans;
}

void SliceSource::scan() {
  std::string requested;
  bool forced = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requested = presetPath_;
    forced = rescanRequested_;
    rescanRequested_ = false;
  }
  // Ends a scan that publishes nothing. An abandoned forced scan keeps its request, so a
  // watcher adopted again by start still re-reads the file.
  auto endUnchanged = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    if (forced && abandonScan_.load(std::memory_order_relaxed)) rescanRequested_ = true;
    countScan(forced);
    wakeup_.notify_all();
  };
  if (abandonScan_.load(std::memory_order_relaxed)) return endUnchanged();

  const auto [path, stamp] = resolveSliceFile(requested, cache_, documents_, &abandonScan_);
  if (abandonScan_.load(std::memory_order_relaxed)) return endUnchanged();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!forced && path == lastPath_ && stamp == lastStamp_) {
      countScan(forced);
      wakeup_.notify_all();
      return;
    }
  }

  auto fresh = std::make_shared<SliceSnapshot>();
  int64_t readStamp = stamp;
  if (!path.empty() && stamp != 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++counters_.reads;
    }
    std::string text;
    ScreenSetupContent content;
    // The host may be writing the file right now. A change of stamp or size across the read,
    // or a document cut short (parseScreenSetup), means a writer was at work: the previous
    // slices stay, and the file is tried again next scan (lastStamp_ is left as it was).
    const FileState before = fileState(path);
    if (before.stamp == 0 || !readWholeFile(path, text, kMaxFileBytes, &abandonScan_) ||
        static_cast<int64_t>(text.size()) != before.size || fileState(path) != before ||
        !parseScreenSetup(text, content, &abandonScan_)) {
      if (!abandonScan_.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counters_.keptReads;
      }
      return endUnchanged();
    }
    readStamp = before.stamp;
    fresh->slices = std::move(content.slices);
    fresh->compWidth = content.compWidth;
    fresh->compHeight = content.compHeight;
    fresh->screenCount = content.screenCount;
    fresh->presetFile = std::move(content.presetFile);
    fresh->sourcePath = path;
  }

  std::lock_guard<std::mutex> lock(mutex_);
  lastPath_ = path;
  lastStamp_ = readStamp;
  if (!sameSlices(*fresh, *current_)) {
    fresh->version = ++versionCounter_;
    current_ = std::move(fresh);
  }
  countScan(forced);
  wakeup_.notify_all();
}
