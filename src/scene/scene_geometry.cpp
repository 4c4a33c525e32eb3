/*
 * Runs the build stages in dependency order, each filling a member of the scene record that later
 * stages read.
 */
#include "scene/scene_geometry.h"

void buildSceneGeometry(const SceneRequest& request, const SliceSnapshot* snapshot,
                        SceneGeometry& out) {
  layoutSlices(request, snapshot, out.layout);
  mergeUnits(out.layout.loops, request.joinMode, out.units);
  buildPrimitives(out.units, request.cornerRadius, out.prims);
  finishSceneGeometry(out);
  // Runs last because it takes the box units and box instances that finishSceneGeometry has just
  // filled.
  planFill(out.layout, out.units, out.boxUnit, out.prims, out.boxInstances, request.viewWidth,
           request.viewHeight, out.fill);
}

void finishSceneGeometry(SceneGeometry& out) {
  std::vector<Vec2> centres;
  unitCentres(out.prims, centres);
  // Boxes are matched through the unit centres, so buildPrimitives must have written the unit
  // records before this.
  assignBoxUnits(out.layout.boxes, out.units, centres, out.boxUnit);
  buildUnitValues(out.prims.units.size(), out.unitValues);
  buildBoxInstances(out.layout.boxes, out.boxUnit, out.boxInstances);
}

void buildSceneStyle(const SceneGeometry& geometry, const AccelGrid& grid, float dashPeriod,
                     int dashFit, SceneStyle& out) {
  fitDashes(geometry.prims, dashPeriod, dashFit, out.dashes);
  packEdgeRecords(geometry.prims, grid, out.dashes, out.edgeTexels);
}
