// libFuzzer target: the screen setup parser on arbitrary bytes. Traps when a parsed setup
// breaks what consumers rely on (counts, point ranges, names).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "slices/screen_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScreenSetupContent content;
  if (!parseScreenSetup(std::string_view(reinterpret_cast<const char*>(data), size), content))
    return 0;
  if (content.slices.size() > static_cast<size_t>(kMaxSlices) || content.screenCount < 0)
    __builtin_trap();
  for (const Slice& s : content.slices) {
    if (s.name.empty() || s.screen < 1 || s.screen > content.screenCount) __builtin_trap();
    if (s.points.size() % 2 != 0 || s.pointCount() < 3 || s.pointCount() > kMaxSlicePoints)
      __builtin_trap();
    for (float v : s.points)
      if (!(std::fabs(v) < 1000000.0f)) __builtin_trap();
    if (s.isRect && s.pointCount() != 4) __builtin_trap();
  }
  return 0;
}
