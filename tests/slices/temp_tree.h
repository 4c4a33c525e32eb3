// Temporary folders and files for the slice tests, removed when the test ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace testing_files {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
      path_ = base / ("marovesque_slices_" + std::to_string(rd()) + std::to_string(rd()));
      std::error_code ec;
      if (fs::create_directory(path_, ec)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Paths are UTF-8 (u8path, u8string): on Windows a plain std::string would be read in the
  // ANSI code page.
  std::string str() const { return path_.u8string(); }
  // `relative` may use "/"; it becomes the platform's separator, as joinPath writes it.
  std::string operator/(const std::string& relative) const {
    return (path_ / fs::u8path(relative).make_preferred()).u8string();
  }

 private:
  fs::path path_;
};

// Writes `content` to `path`, creating the folders on the way.
inline void writeFile(const std::string& path, const std::string& content) {
  const fs::path p = fs::u8path(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the last-write time to a fixed point plus `seconds`, so stamps are ordered and
// distinct whatever the file system's time resolution.
inline void setStamp(const std::string& path, int seconds) {
  static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(fs::u8path(path), base + std::chrono::seconds(seconds));
}

}  // namespace testing_files
