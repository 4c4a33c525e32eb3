// File system and text encoding at the operating-system boundary: one header, one source per
// platform (files_win32.cpp, files_posix.cpp). Paths are UTF-8 byte strings everywhere else;
// they become UTF-16 only inside the Windows implementation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Separator that joinPath inserts: "\" on Windows, "/" elsewhere (both are accepted as an
// existing trailing separator).
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Bytes read per step of readWholeFile; a stop request is noticed between steps.
inline constexpr size_t kReadChunk = 65536;
// Most names one listFiles call returns.
inline constexpr size_t kMaxListedFiles = 2000;

// Last-write time of `path` in 100-ns units since 1601-01-01 UTC (the Windows FILETIME
// encoding, on every platform). 0 when the file does not exist or cannot be queried; a real
// time of 0 is reported as 1, so any existing file has a non-zero stamp.
int64_t fileStamp(const std::string& path);

// Last-write stamp (as fileStamp) and size in bytes of `path`, from one query; both 0 when
// the file does not exist. A reader compares the two before and after reading a file to
// notice a writer at work.
struct FileState {
  int64_t stamp = 0;
  int64_t size = 0;
  bool operator==(const FileState& o) const { return stamp == o.stamp && size == o.size; }
  bool operator!=(const FileState& o) const { return !(*this == o); }
};
FileState fileState(const std::string& path);

// Opens a file for binary reading (UTF-8 path); null when it cannot be opened.
std::FILE* openForReading(const std::string& path);

// Clears `out` and reads the whole file into it in kReadChunk steps. False when the file
// cannot be opened, when its content exceeds `limit` bytes (exactly `limit` is accepted) or
// when `cancel` is set between two steps or a read fails; `out` may then hold part of the
// file.
bool readWholeFile(const std::string& path, std::string& out, size_t limit,
                   const std::atomic<bool>* cancel = nullptr);

// Names (not paths) of the plain files in `dir` whose names end in `extension`, compared
// ASCII case-insensitively (an empty extension keeps all), in the order the operating system
// enumerates them, at most kMaxListedFiles. Directories are skipped; an unreadable folder
// gives an empty list.
std::vector<std::string> listFiles(const std::string& dir, const std::string& extension);

// The user's Documents folder (UTF-8), or "" when it cannot be found.
std::string documentsFolder();

// UTF-8 <-> UTF-16. Invalid sequences are replaced (U+FFFD), not rejected; empty gives empty.
std::u16string toWide(const std::string& utf8);
std::string toUtf8(const std::u16string& utf16);

// True when `name` ends in `extension`, comparing A-Z case-insensitively; shared by the
// platform implementations of listFiles.
inline bool endsWithAsciiNoCase(const std::string& name, const std::string& extension) {
  if (extension.size() > name.size()) return false;
  const size_t offset = name.size() - extension.size();
  for (size_t i = 0; i < extension.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(name[offset + i]);
    unsigned char b = static_cast<unsigned char>(extension[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}
