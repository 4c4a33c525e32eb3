// Windows threads behind platform/thread.h. A system thread rather than std::thread: the
// thread ends in FreeLibraryAndExitThread, which never returns, so a std::thread's start
// routine (libstdc++ over winpthreads) would never finish; its state would leak and its end
// would bypass winpthreads' own bookkeeping. Our own start routine has nothing left to do
// after the call. The thread may still use std::mutex and std::condition_variable:
// winpthreads adopts threads it did not create and tidies up after them when they exit.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <new>

#include "platform/thread.h"

namespace {

struct Launch {
  PinnedThread::Routine routine;
  void* context;
  HMODULE module;  // our reference to the module holding this code; null when none was had
};

DWORD WINAPI threadMain(LPVOID parameter) {
  const Launch launch = *static_cast<Launch*>(parameter);
  delete static_cast<Launch*>(parameter);
  try {
    launch.routine(launch.context);
  } catch (...) {
    // Nothing to report to: the thread just ends.
  }
  // The last act: when the host has let go of the module already, this unmaps it, and the
  // rest of the thread's exit runs in the system's code.
  if (launch.module) FreeLibraryAndExitThread(launch.module, 0);
  return 0;
}

}  // namespace

PinnedThread::~PinnedThread() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool PinnedThread::start(Routine routine, void* context) {
  if (handle_) return false;
  // The reference is taken here, before the thread exists, so that no FreeLibrary of the host
  // can come between the thread's start and its pin. Without one (never seen), the thread
  // still runs, as an ordinary thread.
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&threadMain), &module))
    module = nullptr;
  Launch* launch = new (std::nothrow) Launch{routine, context, module};
  HANDLE thread = launch ? CreateThread(nullptr, 0, &threadMain, launch, 0, nullptr) : nullptr;
  if (!thread) {
    delete launch;
    if (module) FreeLibrary(module);
    return false;
  }
  handle_ = thread;
  return true;
}

bool PinnedThread::joinable() const { return handle_ != nullptr; }

void PinnedThread::join() {
  if (!handle_) return;
  // Signalled only once the thread has fully ended, its module reference released.
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}
