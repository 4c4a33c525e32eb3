// POSIX threads behind platform/thread.h: no module pin, the module's teardown joins instead.
#include <new>
#include <system_error>

#include "platform/thread.h"

namespace {

void runGuarded(PinnedThread::Routine routine, void* context) {
  try {
    routine(context);
  } catch (...) {
    // Nothing to report to: the thread just ends.
  }
}

}  // namespace

PinnedThread::~PinnedThread() {
  if (thread_.joinable()) thread_.detach();
}

bool PinnedThread::start(Routine routine, void* context) {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread(&runGuarded, routine, context);
  } catch (...) {
    return false;  // std::system_error (no thread) or std::bad_alloc
  }
  return true;
}

bool PinnedThread::joinable() const { return thread_.joinable(); }

void PinnedThread::join() {
  if (!thread_.joinable()) return;
  try {
    thread_.join();
  } catch (const std::system_error&) {
    // Joining oneself or a thread already gone: nothing left to wait for.
    thread_.detach();
  }
}
