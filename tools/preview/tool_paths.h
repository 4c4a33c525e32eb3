// Where the command-line tool finds what was built or shipped beside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace preview {

// The folder of the running executable (the current folder when it cannot be told).
std::filesystem::path executableDir();

// The first of the candidates that is a regular file, normalised; empty when none is.
std::string firstFile(const std::vector<std::filesystem::path>& candidates);

// The plug-in module built with the tool: beside it, or in the build root two levels up
// (<root>/tools/preview/marovesque). Empty when there is none.
std::string findModule();

}  // namespace preview
