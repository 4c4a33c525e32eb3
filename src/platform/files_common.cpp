// What both platforms share of the file helpers: only the opening of a file differs.
#include "platform/files.h"

bool readWholeFile(const std::string& path, std::string& out, size_t limit,
                   const std::atomic<bool>* cancel) {
  out.clear();
  std::FILE* f = openForReading(path);
  if (!f) return false;
  char chunk[kReadChunk];
  for (;;) {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      std::fclose(f);
      return false;
    }
    const size_t got = std::fread(chunk, 1, sizeof chunk, f);
    if (got == 0) {
      // A read error is no end of file: the content would be cut short.
      const bool failed = std::ferror(f) != 0;
      std::fclose(f);
      return !failed;
    }
    if (out.size() + got > limit) {
      std::fclose(f);
      return false;
    }
    out.append(chunk, got);
  }
}
