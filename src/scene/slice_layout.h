// Which outlines the lines follow, placed in output px (origin bottom-left, y up): the
// filtered slices of the host's screen setup scaled from its composition, the cells of a
// grid, or the whole frame. One box per loop goes to the fill pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/loop.h"
#include "scene/scene_request.h"
#include "scene/slice_box.h"

struct SliceSnapshot;

// Every cell of the largest grid (64 x 64) and every slice a setup file may hold.
constexpr int kMaxLoops = 4096;
constexpr int kMaxGridSide = 64;  // cells per row and per column

struct SliceLayout {
  std::vector<Loop> loops;
  // Per loop: the box comes from its four corners (a rectangle, possibly rotated) rather than
  // from its extent.
  std::vector<uint8_t> orientedBox;
  std::vector<SliceBox> boxes;  // box index = loop index

  void clear() {
    loops.clear();
    orientedBox.clear();
    boxes.clear();
  }
};

// Indices of the slices kept by the enabled flag, the screen (0 = all), the 1-based position
// range among the slices that passed (0 = unbounded) and the name tokens (case-insensitive
// substrings, separated by ',' or ';'; none means every name).
std::vector<int32_t> selectSlices(const SliceSnapshot& snapshot, int32_t screen, int32_t from,
                                  int32_t to, const std::string& nameFilter);

// Lays out the loops and boxes for the request. A null snapshot counts as empty; whatever
// yields no usable loop falls back to the full frame.
void layoutSlices(const SceneRequest& request, const SliceSnapshot* snapshot, SliceLayout& out);
