// The scene of one effect instance, kept from frame to frame: what the line and fill passes
// draw from (primitives, units, boxes, neighbour lists and grids, packed edge records), on
// the CPU only. Inputs rarely change, so each frame compares three short text signatures and
// rebuilds only the levels whose inputs changed:
//
//   geometry  slices, their selection and layout, joining, corner radius, output size
//             -> layout, units, primitives, box instances; forces grid and style
//   grid      reaches inside and outside the outline, rounded up to powers of 1.25
//             -> neighbour lists, grids, edge instances; forces style
//   style     dash period and fit -> dash numbers and the edge texels
//
// Colours, dash phase and shape, glow and the other per-frame values never come here: they
// are the line style of the draws. The render side (render/scene_gpu) uploads a level when
// its rebuild count moved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/accel_grid.h"
#include "scene/scene_geometry.h"
#include "scene/scene_request.h"

struct SliceSnapshot;

class SceneBuilder {
 public:
  // Builds run so far at each level; observation for tests and tools.
  struct Rebuilds {
    uint64_t geometry = 0;
    uint64_t grid = 0;
    uint64_t style = 0;
  };

  SceneBuilder() = default;
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  // Once per frame, after the request is built and before the draws, with the slice
  // snapshot the frame draws (null counts as the empty one).
  void update(const SceneRequest& request, const std::shared_ptr<const SliceSnapshot>& snapshot);
  // Empties the signatures: the next update rebuilds every level.
  void invalidate();

  int primitiveCount() const { return primitiveCount_; }
  bool anyArc() const { return anyArc_; }             // some line primitive is a corner arc
  bool anySharpEnd() const { return anySharpEnd_; }   // scene/primitives.h
  float arcLineEnds() const { return arcLineEnds_; }  // px, scene/primitives.h
  float cornerGlowRadius() const { return cornerGlowRadius_; }        // px, scene/primitives.h
  float concaveGlowRadius() const { return concaveGlowRadius_; }      // px, scene/primitives.h
  DeepestFits deepestFits() const { return deepestFits_; }            // px, scene/primitives.h
  const std::vector<UnitFit>& unitFits() const { return unitFits_; }  // scene/primitives.h
  int boxCount() const { return static_cast<int>(geometry_.boxInstances.size()); }
  const Rebuilds& rebuilds() const { return rebuilds_; }
  const SceneGeometry& geometry() const { return geometry_; }
  const AccelGrid& grid() const { return grid_; }
  const SceneStyle& style() const { return style_; }
  const std::string& geometrySignature() const { return geometrySignature_; }
  const std::string& gridSignature() const { return gridSignature_; }
  const std::string& styleSignature() const { return styleSignature_; }
  // Layout size of the last update that got past its checks, output px.
  int32_t layoutWidth() const { return layoutWidth_; }
  int32_t layoutHeight() const { return layoutHeight_; }

 private:
  void buildGeometry(const SceneRequest& request, const SliceSnapshot* snapshot);
  void buildGrid(float insideReach, float outsideReach);
  void buildStyle(const SceneRequest& request);

  SceneGeometry geometry_;
  AccelGrid grid_;
  SceneStyle style_;
  int primitiveCount_ = 0;  // instances of the line draw
  bool anyArc_ = false;
  bool anySharpEnd_ = false;
  float arcLineEnds_ = kNoArcLineEnd;
  float cornerGlowRadius_ = 0.0f;
  float concaveGlowRadius_ = 0.0f;
  DeepestFits deepestFits_;
  std::vector<UnitFit> unitFits_;
  int32_t layoutWidth_ = 0;  // output px of the last update that got past its checks
  int32_t layoutHeight_ = 0;

  std::string geometrySignature_;
  std::string gridSignature_;
  std::string styleSignature_;
  std::string scratch_;  // this frame's text, compared with the stored one
  Rebuilds rebuilds_;
};
