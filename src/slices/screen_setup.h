// The host's Advanced Output screen setup, as far as the effect needs it: the composition
// size, the number of screens, the preset the setup refers to and every slice outline.
// parseScreenSetup is one streaming pass over the file (an XmlHandler on top of XmlReader).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Most slices kept from one file, and most outline points kept per slice.
constexpr int kMaxSlices = 4096;
constexpr int kMaxSlicePoints = 256;

// One slice of the host's screen setup. Immutable once it is part of a published snapshot.
struct Slice {
  std::string name;     // UTF-8, never empty once parsed (generated from the kind if unnamed)
  int32_t screen = 1;   // 1-based screen number: screens opened in the file when it started
  bool enabled = true;  // false only when the slice's "Enabled" parameter says so
  bool isRect = false;  // exactly four points forming a rectangle (within tolerance)
  // Outline as x, y pairs in file order: composition px, y measured down from the top edge.
  // 3 to 256 points; a closing point equal to the first has been removed.
  std::vector<float> points;

  int pointCount() const { return static_cast<int>(points.size() / 2); }
};

// What one screen setup file holds.
struct ScreenSetupContent {
  std::vector<Slice> slices;  // document order, at most kMaxSlices
  float compWidth = 0.0f;     // composition size in px; 0 when the file does not give it
  float compHeight = 0.0f;
  int32_t screenCount = 0;
  std::string presetFile;  // name of the saved preset the setup refers to; empty if none
};

// Parses the whole text of one file into `out` (reset first). True when the reader accepted
// the text as a complete document (XmlReader::complete) and a ScreenSetup element was seen;
// on false `out` is partial and must not be used. A set `cancel` flag makes it give up soon (result
// false); it may be null.
bool parseScreenSetup(std::string_view text, ScreenSetupContent& out,
                      const std::atomic<bool>* cancel = nullptr);

// Reads a decimal number as the C library's atof does in the classic locale, whatever the
// process locale is: leading white space, sign, exponent, "inf"/"nan" and hexadecimal
// floats accepted, trailing text ignored, no number gives 0.
double parseNumber(std::string_view text);
