/*
 * Lays out the slices as closed loops in output px with y up, and gives each loop one box.
 * layoutSlices picks the grid, the selected slices of the snapshot or the full frame, and the
 * chosen layout appends its loops. The boxes are computed afterwards, when the loops no longer
 * change. Loops, orientation flags and boxes share one index.
 */
#include "scene/slice_layout.h"

#include <algorithm>
#include <cmath>

#include "slices/slice_snapshot.h"
#include "slices/text.h"

namespace {
constexpr float kMinLoopArea = 1.0f;  // px^2: smaller slices are dropped
constexpr float kMinGridCell = 2.0f;  // px: a gap that leaves smaller cells is dropped
constexpr float kMinAxis = 0.0001f;   // px

// Loops are added only through here, so that the orientation flags stay parallel to them.
void appendLoop(SliceLayout& out, Loop loop, bool oriented) {
  out.loops.push_back(std::move(loop));
  out.orientedBox.push_back(oriented ? 1 : 0);
}

void appendRect(SliceLayout& out, float x0, float y0, float x1, float y1) {
  // Top-left, top-right, bottom-right, bottom-left: clockwise in output coordinates.
  appendLoop(out, Loop{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// The top edge is passed first, as y = h, because y points up.
void layoutFullFrame(float w, float h, SliceLayout& out) { appendRect(out, 0.0f, h, w, 0.0f); }

void layoutGrid(const SceneRequest& r, float w, float h, SliceLayout& out) {
  const int32_t columns = std::clamp(r.gridColumns, 1, kMaxGridSide);
  const int32_t rows = std::clamp(r.gridRows, 1, kMaxGridSide);
  // A negative or NaN gap fails the comparison and counts as 0.
  float gap = r.gridGap > 0.0f ? r.gridGap : 0.0f;
  // There is one more gap than columns, because the frame edges get one too: 1920 px with 3
  // columns and a gap of 30 gives (1920 - 120) / 3 = 600 px.
  float cellW = (w - float(columns + 1) * gap) / float(columns);
  float cellH = (h - float(rows + 1) * gap) / float(rows);
  // Written as negated comparisons so that NaN also drops the gap. With a gap of 480 the 1920 px
  // above would leave cells of 0 px, so they become 640 px wide with no gap.
  if (!(cellW >= kMinGridCell) || !(cellH >= kMinGridCell)) {
    gap = 0.0f;
    cellW = w / float(columns);
    cellH = h / float(rows);
  }
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t col = 0; col < columns; ++col) {
      if (out.loops.size() >= size_t(kMaxLoops)) return;
      const float x0 = gap + float(col) * (gap + cellW);
      // Row 0 is at the top, so y falls as the row number grows.
      const float y0 = h - gap - float(row) * (gap + cellH);
      appendRect(out, x0, y0, x0 + cellW, y0 - cellH);
    }
}

void layoutAdvancedOutput(const SceneRequest& r, const SliceSnapshot& snapshot, float w, float h,
                          SliceLayout& out) {
  const std::vector<int32_t> kept =
      selectSlices(snapshot, r.screen, r.sliceFrom, r.sliceTo, r.nameFilter);
  // A composition size of 1 or less counts as unknown; the output size stands in and the scale
  // becomes 1.
  const float compW = snapshot.compWidth > 1.0f ? snapshot.compWidth : w;
  const float compH = snapshot.compHeight > 1.0f ? snapshot.compHeight : h;
  const float sx = w / compW;
  const float sy = h / compH;
  for (int32_t index : kept) {
    if (out.loops.size() >= size_t(kMaxLoops)) break;
    const Slice& slice = snapshot.slices[size_t(index)];
    Loop loop(slice.points.size() / 2);
    // Points are stored as x, y pairs with y down. With a composition 1080 high and an output 2160
    // high, y = 100 becomes (1080 - 100) * 2 = 1960.
    for (size_t i = 0; i < loop.size(); ++i)
      loop[i] = {slice.points[2 * i] * sx, (compH - slice.points[2 * i + 1]) * sy};
    cleanLoop(loop);
    // Tested after cleaning, which may change the number of points. The absolute value accepts
    // either winding, and the negated comparison also drops a NaN area.
    if (loop.size() < 3 || !(std::fabs(loopArea(loop)) >= kMinLoopArea)) continue;
    const bool oriented = loop.size() == 4 && slice.isRect;
    appendLoop(out, std::move(loop), oriented);
  }
}

SliceBox boxOf(const Loop& loop, bool oriented) {
  SliceBox b;
  if (oriented) {
    const Vec2 &p0 = loop[0], &p1 = loop[1], &p2 = loop[2], &p3 = loop[3];
    b.centreX = (p0.x + p1.x + p2.x + p3.x) / 4.0f;
    b.centreY = (p0.y + p1.y + p2.y + p3.y) / 4.0f;
    const float ex = p1.x - p0.x, ey = p1.y - p0.y;
    const float edge = std::sqrt(ex * ex + ey * ey);
    // The lower limit keeps the division finite when the first two corners coincide.
    const float axisLength = edge < kMinAxis ? kMinAxis : edge;
    b.axisX = ex / axisLength;
    b.axisY = ey / axisLength;
    b.halfWidth = edge / 2.0f;
    b.halfHeight = std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y)) / 2.0f;
    return b;
  }
  // Other shapes get their axis-aligned bounding box and keep the default axis (1, 0).
  float minX = loop[0].x, maxX = loop[0].x, minY = loop[0].y, maxY = loop[0].y;
  for (const Vec2& p : loop) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  b.centreX = (minX + maxX) / 2.0f;
  b.centreY = (minY + maxY) / 2.0f;
  b.halfWidth = (maxX - minX) / 2.0f;
  b.halfHeight = (maxY - minY) / 2.0f;
  return b;
}
}  // namespace

std::vector<int32_t> selectSlices(const SliceSnapshot& snapshot, int32_t screen, int32_t from,
                                  int32_t to, const std::string& nameFilter) {
  std::vector<std::string> tokens;
  size_t start = 0;
  // Runs one step past the end so that the last token is closed without a trailing separator.
  for (size_t i = 0; i <= nameFilter.size(); ++i) {
    if (i < nameFilter.size() && nameFilter[i] != ',' && nameFilter[i] != ';') continue;
    std::string token = toLowerAscii(trimSpaces(nameFilter.substr(start, i - start)));
    // An empty token would be found in every name, so "a,,b" must give just two tokens.
    if (!token.empty()) tokens.push_back(std::move(token));
    start = i + 1;
  }
  std::vector<int32_t> kept;
  int32_t position = 0;
  for (size_t i = 0; i < snapshot.slices.size(); ++i) {
    const Slice& slice = snapshot.slices[i];
    if (!slice.enabled) continue;
    if (screen > 0 && slice.screen != screen) continue;
    if (!tokens.empty()) {
      const std::string name = toLowerAscii(slice.name);
      bool match = false;
      for (const std::string& t : tokens)
        if (name.find(t) != std::string::npos) {
          match = true;
          break;
        }
      if (!match) continue;
    }
    // Positions count only slices that passed the enabled, screen and name tests: from 2 to 3
    // keeps the second and third of those, whatever their index in the snapshot.
    ++position;
    if (position >= from && (to <= 0 || position <= to)) kept.push_back(int32_t(i));
  }
  return kept;
}

void layoutSlices(const SceneRequest& request, const SliceSnapshot* snapshot, SliceLayout& out) {
  out.clear();
  const float w = float(request.viewWidth);
  const float h = float(request.viewHeight);
  if (request.sliceMode == kSliceModeGrid) {
    layoutGrid(request, w, h, out);
  } else if (request.sliceMode == kSliceModeAdvancedOutput && snapshot != nullptr &&
             !snapshot->slices.empty()) {
    layoutAdvancedOutput(request, *snapshot, w, h, out);
  }
  // Also reached when the filters or the area test leave nothing, so there is always at least one
  // loop.
  if (out.loops.empty()) layoutFullFrame(w, h, out);
  out.boxes.resize(out.loops.size());
  for (size_t i = 0; i < out.loops.size(); ++i)
    out.boxes[i] = boxOf(out.loops[i], out.orientedBox[i] != 0);
}
