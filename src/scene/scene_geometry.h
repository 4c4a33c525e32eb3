// The CPU side of a scene build, stage after stage over plain records: layout, units,
// primitives and their records (geometry); neighbour lists and grids (accel_grid); dash
// numbers and the packed edge texture (style). The scene builder keeps one of each, runs
// the levels its signatures call for and uploads the results.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/accel_grid.h"
#include "scene/dash_layout.h"
#include "scene/edge_records.h"
#include "scene/fill_coverage.h"
#include "scene/primitives.h"
#include "scene/scene_request.h"
#include "scene/slice_layout.h"
#include "scene/unit_merge.h"

struct SceneGeometry {
  SliceLayout layout;
  UnitList units;
  PrimitiveSet prims;
  std::vector<int32_t> boxUnit;           // unit index of every slice box
  std::vector<float> unitValues;          // the unit texture, kUnitValueFloats floats
  std::vector<BoxInstance> boxInstances;  // every slice box
  FillPlan fill;                          // which units the fill draws as boxes, which masked
};

struct SceneStyle {
  DashNumbers dashes;
  std::vector<float> edgeTexels;  // the whole edge texture
};

// Layout, merging, primitives, box units, unit values, box instances and the fill plan.
void buildSceneGeometry(const SceneRequest& request, const SliceSnapshot* snapshot,
                        SceneGeometry& out);

// The second half of the primitive build: needs the unit records for the box match.
void finishSceneGeometry(SceneGeometry& out);

// Dash numbers and the packed edge records.
void buildSceneStyle(const SceneGeometry& geometry, const AccelGrid& grid, float dashPeriod,
                     int dashFit, SceneStyle& out);
