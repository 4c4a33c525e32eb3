/*
 * Builds a scene request from a flat vector of row values in two stages: the slice rows and the
 * name filter create it for the given view size, then the style rows are applied to that same
 * request.
 */
#include "scene_values.h"

#include "host/params.h"

namespace preview {

SceneRequest sceneRequestOf(const std::vector<float>& v, const std::string& nameFilter,
                            int viewWidth, int viewHeight) {
  SliceRowValues sliceRows;
  // Indexing is unchecked, so v must reach past the highest kRow constant read below.
  sliceRows.slices = v[kRowSlices];
  sliceRows.screen = v[kRowScreen];
  sliceRows.sliceFrom = v[kRowSliceFrom];
  sliceRows.sliceTo = v[kRowSliceTo];
  sliceRows.nameFilter = nameFilter;
  sliceRows.gridColumns = v[kRowGridColumns];
  sliceRows.gridRows = v[kRowGridRows];
  sliceRows.gridGap = v[kRowGridGap];
  SceneRequest request = makeSceneRequest(sliceRows, viewWidth, viewHeight);
  StyleRowValues style;
  // Slots 0, 1 and 2 hold outer, middle and inner, as in distance.
  style.thickness[0] = v[kRowOuterThickness];
  style.thickness[1] = v[kRowMiddleThickness];
  style.thickness[2] = v[kRowInnerThickness];
  style.distance[0] = v[kRowOuterDistance];
  style.distance[1] = v[kRowMiddleDistance];
  style.distance[2] = v[kRowInnerDistance];
  style.dashLength = v[kRowDashLength];
  style.dashGap = v[kRowDashGap];
  style.dashFit = v[kRowDashFit];
  style.joinBorders = v[kRowJoinBorders];
  style.cornerRadius = v[kRowCornerRadius];
  style.glow = v[kRowGlow];
  style.glowSize = v[kRowGlowSize];
  applyStyleRows(style, request);
  return request;
}

}  // namespace preview
