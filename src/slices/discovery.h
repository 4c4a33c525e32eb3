// Which screen setup file the slices come from, and the path helper that decision uses. The
// operating-system calls themselves live in platform/files.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.h"

// What discovery remembers between scans, so that an unchanged current setup file
// ("AdvancedOutput.xml") is read and parsed once, not at every scan. Watcher thread only.
struct PreferencesCache {
  std::string prefPath;    // current setup file last read successfully
  int64_t prefStamp = -1;  // its stamp then (100-ns units since 1601, see fileStamp)
  std::string chosenPath;  // file chosen from it (itself or the preset it names)
};

// Host folders inside Documents, in search order.
inline constexpr const char* kHostFolders[] = {"Resolume Arena", "Resolume Arena 7",
                                               "Resolume Avenue"};

// The file the next scan reads and its stamp; ("", 0) when there is none. A non-empty
// `requestedPath` is taken as it is. Otherwise the host folders inside `documents` (when
// given) or the user's Documents folder are searched. May read and parse the current setup
// file; updates `cache`. A set `cancel` flag abandons a read in progress (then the cache is
// left unchanged).
std::pair<std::string, int64_t> resolveSliceFile(
    const std::string& requestedPath, PreferencesCache& cache,
    const std::optional<std::string>& documents = std::nullopt,
    const std::atomic<bool>* cancel = nullptr);

// `name` alone when `base` is empty; base + name when base already ends in a separator
// ("/" or "\"); otherwise base + the platform's separator + name. No normalisation.
std::string joinPath(const std::string& base, const std::string& name);
