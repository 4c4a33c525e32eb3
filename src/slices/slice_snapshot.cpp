/*
 * Compares the cheap whole-snapshot fields first, then the slices pairwise in order;
 * SliceSource::scan publishes a new version only when this finds a difference.
 */
#include "slices/slice_snapshot.h"

bool sameSlices(const SliceSnapshot& a, const SliceSnapshot& b) {
  if (a.slices.size() != b.slices.size() || !(a.compWidth == b.compWidth) ||
      !(a.compHeight == b.compHeight) || a.sourcePath != b.sourcePath)
    return false;
  for (size_t i = 0; i < a.slices.size(); ++i) {
    const Slice& s = a.slices[i];
    const Slice& t = b.slices[i];
    if (s.name != t.name || s.screen != t.screen || s.enabled != t.enabled ||
        s.points.size() != t.points.size())
      return false;
    // Point counts match by now, so k stays in range for both.
    for (size_t k = 0; k < s.points.size(); ++k)
      if (!(s.points[k] == t.points[k])) return false;
  }
  return true;
}
