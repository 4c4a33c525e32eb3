/*
 * Copies parameter rows from the store into plain value structs and lets the scene code turn them
 * into a request, so no interpretation of a row happens here. The slice half creates the request
 * and also passes the preset path and reload presses to the slice source; the style half then
 * fills further fields of an existing request.
 */
#include "host/scene_request_build.h"

#include "host/params.h"
#include "slices/slice_source.h"
#include "slices/text.h"

SceneRequest buildSceneRequest(fx::FxPlugin& store, const fx::FrameInfo& frame,
                               SliceSource& source) {
  source.start();  // cheap once it runs; the first frame of the process starts the watcher
  SliceRowValues rows;
  rows.slices = store.value(kRowSlices);
  rows.screen = store.value(kRowScreen);
  rows.sliceFrom = store.value(kRowSliceFrom);
  rows.sliceTo = store.value(kRowSliceTo);
  rows.nameFilter = store.rowText(kRowNameFilter);
  rows.gridColumns = store.value(kRowGridColumns);
  rows.gridRows = store.value(kRowGridRows);
  rows.gridGap = store.value(kRowGridGap);
  SceneRequest request = makeSceneRequest(rows, frame.viewportWidth, frame.viewportHeight);
  // The source ignores a path equal to the one it has, so this costs a compare per frame.
  source.setPresetPath(trimSpaces(store.rowText(kRowPresetFile)));
  // Several presses since the last frame collapse into one rescan. The path is handed over first,
  // so a rescan asked for in the same frame follows it.
  if (store.consumeEvent(kRowReloadSlices)) source.requestRescan();
  return request;
}

void applyStyleFields(const fx::FxPlugin& store, SceneRequest& request) {
  StyleRowValues rows;
  // Index 0 is outer, 1 middle, 2 inner; thickness and distance must keep the same order.
  rows.thickness[0] = store.value(kRowOuterThickness);
  rows.thickness[1] = store.value(kRowMiddleThickness);
  rows.thickness[2] = store.value(kRowInnerThickness);
  rows.distance[0] = store.value(kRowOuterDistance);
  rows.distance[1] = store.value(kRowMiddleDistance);
  rows.distance[2] = store.value(kRowInnerDistance);
  rows.dashLength = store.value(kRowDashLength);
  rows.dashGap = store.value(kRowDashGap);
  rows.dashFit = store.value(kRowDashFit);
  rows.joinBorders = store.value(kRowJoinBorders);
  rows.cornerRadius = store.value(kRowCornerRadius);
  rows.glow = store.value(kRowGlow);
  rows.glowSize = store.value(kRowGlowSize);
  applyStyleRows(rows, request);
}
