// A background thread that may outlive the host's hold on the module whose code it runs: one
// header, one source per platform (thread_win32.cpp, thread_posix.cpp).
//
// Windows: the thread takes its own reference to the module before it starts and drops it as
// its very last act (FreeLibraryAndExitThread, which returns into the system, not into us).
// A host that calls FreeLibrary without de-initialising first thus leaves the code mapped for
// as long as the thread runs. The module cannot stop the thread itself at unload there: its
// static destructors run under the loader lock, where waiting for a thread deadlocks.
//
// POSIX: a plain std::thread. dlclose runs the module's static destructors first, and those
// stop and join it before the code goes away.
#pragma once

#ifndef _WIN32
#include <thread>
#endif

class PinnedThread {
 public:
  using Routine = void (*)(void* context);

  PinnedThread() = default;
  // A thread still held is let go (detached), never waited for: it may be stuck in a system
  // call for good.
  ~PinnedThread();
  PinnedThread(const PinnedThread&) = delete;
  PinnedThread& operator=(const PinnedThread&) = delete;

  // Runs routine(context) on a new thread; only while not joinable(). False, with nothing
  // started, when the system gives no thread. An exception leaving `routine` ends the thread
  // quietly instead of the host process.
  bool start(Routine routine, void* context);
  bool joinable() const;
  // Waits, however long it takes, until the thread has ended (on Windows: until it has
  // released its module reference); afterwards no thread is held.
  void join();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // the thread's HANDLE
#else
  std::thread thread_;
#endif
};
