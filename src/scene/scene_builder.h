// The scene of one effect instance, kept from frame to frame: what the line and fill passes
// draw from (primitives, units, boxes, neighbour lists and grids, packed edge records) and
// the GPU objects that carry it. Inputs rarely change, so each frame compares three short
// text signatures and rebuilds only the levels whose inputs changed:
//
//   geometry  slices, their selection and layout, joining, corner radius, output size
//             -> layout, units, primitives, box instances; forces grid and style
//   grid      reaches inside and outside the outline, rounded up to powers of 1.25
//             -> neighbour lists, grids, edge instances and the grid textures; forces style
//   style     dash period and fit -> dash numbers and the edge texture
//
// Colours, dash phase and shape, glow and the other per-frame values never come here: they
// are uniforms of the draws. Everything runs on the render thread; the GL calls need the
// host's context current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu_objects.h"
#include "gpu/shader_program.h"
#include "scene/accel_grid.h"
#include "scene/scene_geometry.h"
#include "scene/scene_request.h"

struct SliceSnapshot;

// Texture units of the scene's data textures during the line draw; the fill draw takes the
// unit texture on the unit it is given.
constexpr int kEdgeTextureUnit = 0;
constexpr int kUnitTextureUnit = 1;
constexpr int kGridTextureUnit = 5;
constexpr int kCellTextureUnit = 6;
constexpr int kListTextureUnit = 7;

constexpr int kUnitTextureHeight = 4;  // texels of 256: one RGBA texel per unit
constexpr int kGridTextureHeight = 8;  // texels of 256: two RGBA texels per unit

// Re-creates the grid texture (256 x 8 RGBA32F) from the grid records and the cell (RG32F)
// and list (R32F) textures, 2048 texels wide, from the cell and list arrays padded with
// zeros to whole rows (at least one). False when a texture could not be made.
bool uploadGridTextures(const AccelGrid& grid, fx::GpuTexture& gridTexture,
                        fx::GpuTexture& cellTexture, fx::GpuTexture& listTexture);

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

  // GL initialisation: both instance buffers, the edge and unit textures; empties the
  // signatures so the next update rebuilds every level. False when an object could not be
  // made (the draws then skip what is missing).
  bool createGpuObjects();
  // GL release: every GPU object, and the drawable content (primitives, units, boxes). The
  // signatures stay until the next createGpuObjects empties them.
  void releaseGpuObjects();

  // Once per frame, after the request is built and before the draws. Takes the process's
  // slice source's current snapshot.
  void update(const SceneRequest& request);
  // The same with a given snapshot (null counts as the empty one): tools and tests.
  void update(const SceneRequest& request, const std::shared_ptr<const SliceSnapshot>& snapshot);

  // One instanced quad per line primitive, with `program` (the line program) in use: binds
  // the data textures to units 0, 1, 5, 6, 7, sets the samplers and the fragment mapping
  // from the current viewport to the layout's px.
  void drawLines(fx::ShaderProgram& program);
  // One instanced quad per slice box, with `program` (the fill program) in use; grow in px is
  // added to both half sizes; the unit texture goes on textureUnit.
  void drawBoxes(fx::ShaderProgram& program, float grow, int textureUnit);

  int primitiveCount() const { return primitiveCount_; }
  bool anyArc() const { return anyArc_; }  // some line primitive is a corner arc
  int boxCount() const { return static_cast<int>(geometry_.boxInstances.size()); }
  const Rebuilds& rebuilds() const { return rebuilds_; }
  const SceneGeometry& geometry() const { return geometry_; }
  const AccelGrid& grid() const { return grid_; }
  const SceneStyle& style() const { return style_; }
  const std::string& geometrySignature() const { return geometrySignature_; }
  const std::string& gridSignature() const { return gridSignature_; }
  const std::string& styleSignature() const { return styleSignature_; }
  bool gpuReady() const { return edgeTexture_.name != 0; }

 private:
  void buildGeometry(const SceneRequest& request, const SliceSnapshot* snapshot);
  void buildGrid(float insideReach, float outsideReach);
  void buildStyle(const SceneRequest& request);
  void uploadGrid();
  void uploadUnitValues(int textureUnit);

  SceneGeometry geometry_;
  AccelGrid grid_;
  SceneStyle style_;
  int primitiveCount_ = 0;  // instances of the line draw
  bool anyArc_ = false;
  bool unitsDirty_ = true;  // unit values changed since the unit texture was written
  int uploadedGriddedUnits_ = 0;
  int32_t layoutWidth_ = 0;  // output px of the last update that got past its checks
  int32_t layoutHeight_ = 0;

  std::string geometrySignature_;
  std::string gridSignature_;
  std::string styleSignature_;
  std::string scratch_;  // this frame's text, compared with the stored one
  Rebuilds rebuilds_;

  fx::GpuTexture edgeTexture_, unitTexture_, gridTexture_, cellTexture_, listTexture_;
  fx::InstanceBuffer edgeInstances_, boxInstances_;
};
