// The slices of one screen setup file at one moment: the record the slice source publishes
// and the scene reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "slices/screen_setup.h"

// Never changed after publication: readers use it without a lock for as long as they hold
// the reference.
struct SliceSnapshot {
  std::vector<Slice> slices;  // usable slices in document order, at most kMaxSlices
  float compWidth = 0.0f;     // composition size in px; 0 when unknown or no file was read
  float compHeight = 0.0f;
  int32_t screenCount = 0;
  std::string presetFile;  // preset name the file refers to (discovery only)
  std::string sourcePath;  // file the slices were read from; empty when none was read
  int32_t version = 0;     // 0 for the initial empty snapshot, then 2, 3, 4, ...
};

// True when two snapshots hold the same slices for the consumers: slice count, composition
// size, source path, and per slice name, screen, enabled flag and points (floats compared
// with ==, so NaN never equals). screenCount, presetFile and isRect are not compared.
bool sameSlices(const SliceSnapshot& a, const SliceSnapshot& b);
