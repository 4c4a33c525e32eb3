// Byte-level text helpers shared by discovery, the slice name filter, the "Preset File" row and
// the tools: ASCII only, so UTF-8 names pass through untouched.
#pragma once

#include <string>

// `s` without leading and trailing bytes of 0x20 and below (bytes >= 0x80 are kept).
std::string trimSpaces(const std::string& s);

// `s` with A-Z lowered; every other byte (including UTF-8 sequences) unchanged.
std::string toLowerAscii(std::string s);
