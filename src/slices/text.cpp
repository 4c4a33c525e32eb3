/*
 * Tests single bytes against fixed ranges, so the process locale plays no part.
 */
#include "slices/text.h"

std::string trimSpaces(const std::string& s) {
  // Without the unsigned casts below, UTF-8 bytes could compare negative and be trimmed.
  size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= 0x20) --last;
  return s.substr(first, last - first);
}

std::string toLowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}
