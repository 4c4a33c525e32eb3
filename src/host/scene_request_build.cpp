#include "host/scene_request_build.h"

#include "host/params.h"
#include "slices/slice_source.h"
#include "slices/text.h"

SceneRequest buildSceneRequest(fx::FxPlugin& store, int base, const fx::FrameInfo& frame,
                               SliceSource& source) {
  source.start();  // cheap once it runs; the first frame of the process starts the watcher
  SliceRowValues rows;
  rows.slices = store.value(base + 0);
  rows.screen = store.value(base + 1);
  rows.sliceFrom = store.value(base + 2);
  rows.sliceTo = store.value(base + 3);
  rows.nameFilter = store.rowText(base + 4);
  rows.gridColumns = store.value(base + 5);
  rows.gridRows = store.value(base + 6);
  rows.gridGap = store.value(base + 7);
  SceneRequest request = makeSceneRequest(rows, frame.viewportWidth, frame.viewportHeight);
  // The source ignores a path equal to the one it has, so this costs a compare per frame.
  source.setPresetPath(trimSpaces(store.rowText(base + 8)));
  if (store.consumeEvent(base + 9)) source.requestRescan();
  return request;
}

void applyStyleFields(const fx::FxPlugin& store, SceneRequest& request) {
  StyleRowValues rows;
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
