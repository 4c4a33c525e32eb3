// Windows file system calls behind platform/files.h. Paths arrive as UTF-8 and become UTF-16
// only here; names coming back are converted to UTF-8.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: the shell headers depend on it. initguid.h makes knownfolders.h define
// FOLDERID_Documents here (as a selectable constant), so no uuid import library is needed.
#include <initguid.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>

#include "platform/files.h"

namespace {

// The UTF-16 units that the "USERPROFILE" fallback may hold, terminator included.
constexpr DWORD kEnvironmentBuffer = 1024;

// wchar_t is 16 bits wide on Windows, so the units are reread in place, not copied. The pointer is
// valid only while `s` lives: a temporary from toWide lasts to the end of the full expression, so
// keep this call inside the system call's argument list.
const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::string utf8FromWide(const wchar_t* s) {
  return toUtf8(std::u16string(reinterpret_cast<const char16_t*>(s)));
}

std::string joinWithBackslash(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '\\' || base.back() == '/') return base + name;
  return base + "\\" + name;
}

}  // namespace

FileState fileState(const std::string& path) {
  if (path.empty()) return {};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide(toWide(path)), GetFileExInfoStandard, &data)) return {};
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // Halves 1 and 5 give 4294967301.
  const int64_t stamp =
      static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime);
  const int64_t size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  // A file that was found thus never reports a stamp of 0.
  return {stamp == 0 ? 1 : stamp, size};
}

int64_t fileStamp(const std::string& path) { return fileState(path).stamp; }

std::FILE* openForReading(const std::string& path) { return _wfopen(wide(toWide(path)), L"rb"); }

std::vector<std::string> listFiles(const std::string& dir, const std::string& extension) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(wide(toWide(joinWithBackslash(dir, "*"))), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // In a do-while, continue jumps to the condition, so the search still advances. This also
    // drops "." and "..", and skipped entries do not count towards the limit.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = utf8FromWide(entry.cFileName);
    if (!extension.empty() && !endsWithAsciiNoCase(name, extension)) continue;
    names.push_back(std::move(name));
  } while (FindNextFileW(find, &entry) && names.size() < kMaxListedFiles);
  FindClose(find);
  return names;
}

std::string documentsFolder() {
  std::string result;
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known)) && known)
    result = utf8FromWide(known);
  CoTaskMemFree(known);  // released whatever the call answered (null is allowed)
  if (!result.empty()) return result;
  wchar_t buffer[kEnvironmentBuffer];
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", buffer, kEnvironmentBuffer);
  // The call answers 0 on failure, the length without terminator when the value fits, and the size
  // needed, terminator included, when it does not. So 1023 units are the longest value accepted.
  if (length >= 1 && length < kEnvironmentBuffer)
    return joinWithBackslash(utf8FromWide(buffer), "Documents");
  return std::string();
}

std::u16string toWide(const std::string& utf8) {
  if (utf8.empty()) return std::u16string();
  // This first call only measures. Given an explicit length, it counts no terminator: "é" is 2
  // bytes and gives n = 1. With flags 0, malformed bytes are replaced instead of failing the call.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      reinterpret_cast<wchar_t*>(&out[0]), n);
  return out;
}

std::string toUtf8(const std::u16string& utf16) {
  if (utf16.empty()) return std::string();
  const wchar_t* src = reinterpret_cast<const wchar_t*>(utf16.data());
  // Measured first, then filled, as in toWide. For CP_UTF8 the last two arguments must be null, or
  // the call fails.
  const int n = WideCharToMultiByte(CP_UTF8, 0, src, static_cast<int>(utf16.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, src, static_cast<int>(utf16.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}
