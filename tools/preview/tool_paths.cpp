/*
 * Locates files relative to the running executable by taking the first candidate path that is a
 * regular file.
 */
#include "tool_paths.h"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace preview {

namespace fs = std::filesystem;

fs::path executableDir() {
#if defined(_WIN32)
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  // A result equal to the buffer size means a truncated path.
  if (n == 0 || n >= 32768) return fs::current_path();
  return fs::path(std::wstring(buffer, n)).parent_path();
#else
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
#endif
}

std::string firstFile(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    // Passing ec makes a failed lookup skip the candidate instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
  }
  return std::string();
}

std::string findModule() {
  const fs::path dir = executableDir();
  // The copy beside the tool wins; firstFile folds /b/tools/preview/../../M into /b/M.
  return firstFile({dir / MAROVESQUE_MODULE_NAME, dir / ".." / ".." / MAROVESQUE_MODULE_NAME});
}

}  // namespace preview
