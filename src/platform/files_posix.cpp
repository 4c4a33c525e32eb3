// POSIX file system calls behind platform/files.h. Paths are UTF-8 and go to the system
// unchanged; stamps use the Windows encoding so that both platforms compare them alike.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace {

// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01 (the Unix epoch).
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;

// Follows symbolic links. A failing query, such as on a dangling link, counts as not a directory,
// so listFiles keeps that name.
bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileState fileState(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  // Whole 100-ns units, the rest cut off: the Unix epoch plus 250 ns gives 116444736000000000 + 2.
  const int64_t stamp =
      (static_cast<int64_t>(st.st_mtim.tv_sec) + kEpochDifferenceSeconds) * 10000000LL +
      static_cast<int64_t>(st.st_mtim.tv_nsec) / 100;
  return {stamp == 0 ? 1 : stamp, static_cast<int64_t>(st.st_size)};
}

int64_t fileStamp(const std::string& path) { return fileState(path).stamp; }

std::FILE* openForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::vector<std::string> listFiles(const std::string& dir, const std::string& extension) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  // Joined to a name only for isDirectory: "/a" becomes "/a/", while an empty dir stays empty so
  // that names resolve against the current directory opened above.
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    bool directory = false;
    // The type in the entry settles most cases without a query; only links and file systems that
    // report no type cost a stat. "." and ".." drop out here as directories.
    if (e->d_type == DT_DIR) {
      directory = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      directory = isDirectory(prefix + name);  // follows links, as Windows reports targets
    }
    if (directory) continue;
    if (!extension.empty() && !endsWithAsciiNoCase(name, extension)) continue;
    names.push_back(name);
    // Counts names kept, not entries seen; leaving by break still reaches closedir.
    if (names.size() >= kMaxListedFiles) break;
  }
  ::closedir(d);
  return names;
}

// Built from HOME alone, without querying the disk: "/home/u" and "/home/u/" both give
// "/home/u/Documents".
std::string documentsFolder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  std::string path = home;
  if (path.back() != '/') path.push_back('/');
  return path + "Documents";
}

// Decodes one sequence per round and moves on by at least one byte, so the loop ends on any input.
std::u16string toWide(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b0 = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      // need is the number of continuation bytes and min the smallest code point that length may
      // encode. Lead bytes outside the three ranges leave need at 0 and are replaced singly.
      size_t need = 0;
      uint32_t min = 0;
      if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, min = 0x80, cp = b0 & 0x1F;
      } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, min = 0x800, cp = b0 & 0x0F;
      } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, min = 0x10000, cp = b0 & 0x07;
      }
      bool ok = need > 0;
      size_t k = 1;
      for (; ok && k <= need; ++k) {
        if (i + k >= n || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      }
      // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), encoded surrogates and values
      // past the Unicode range.
      if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        len = need + 1;
      } else {
        cp = 0xFFFD;  // one replacement for the lead byte and its valid continuation bytes
        // k stopped at the first byte that did not fit, which is then decoded afresh: E2 82 41
        // gives U+FFFD, then "A".
        len = k > 1 ? k : 1;
      }
    }
    // Surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string toUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  const size_t n = utf16.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = utf16[i];
    // The bounds test must precede the look at the next unit; a high surrogate at the very end
    // falls to the replacement branch.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // The low half is already used; without this step it would come out again as U+FFFD.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // unpaired surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 becomes F0 9F 98 80.
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}
