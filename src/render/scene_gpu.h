// The scene's GPU side: the data textures and instance buffers the line and fill programs
// read, uploaded from the scene's CPU records level by level. Every call runs on the render
// thread with the host's context current.
//
// Texture units during the line draw (the fill draw takes the unit texture on unit 1 too,
// and its coverage mask on unit 2):
//   0 edge records   1 unit values   5 grid records   6 cells   7 cell lists
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/gpu_objects.h"
#include "scene/accel_grid.h"
#include "scene/primitives.h"

class SceneBuilder;

constexpr int kEdgeTextureUnit = 0;
constexpr int kUnitTextureUnit = 1;
constexpr int kGridTextureUnit = 5;
constexpr int kCellTextureUnit = 6;
constexpr int kListTextureUnit = 7;
constexpr int kFillMaskTextureUnit = 2;

// Rows of 256 texels (16 and 32 for 4096 units, far below GL_MAX_TEXTURE_SIZE).
constexpr int kUnitTextureHeight = kMaxUnits / fx::kDataTextureWidth;      // one texel per unit
constexpr int kGridTextureHeight = 2 * kMaxUnits / fx::kDataTextureWidth;  // two per unit
static_assert(kUnitTextureHeight * fx::kDataTextureWidth * 4 == kUnitValueFloats,
              "the unit values fill the unit texture");
static_assert(kGridTextureHeight * fx::kDataTextureWidth * 4 == kGridRecordFloats,
              "the grid records fill the grid texture");

class SceneGpu {
 public:
  SceneGpu() = default;
  SceneGpu(const SceneGpu&) = delete;
  SceneGpu& operator=(const SceneGpu&) = delete;

  // GL initialisation: both instance buffers, the edge and unit textures. False when an
  // object could not be made (the draws then skip what is missing). The next sync uploads
  // every level.
  bool create();
  // GL release of every object; safe when nothing was made.
  void release();

  // Uploads the levels the scene rebuilt since the last sync (all of them after create).
  void sync(const SceneBuilder& scene);

  // The levels one by one, from the CPU records.
  // Geometry: the box instances the fill draws (sync gives those of the units filled as
  // boxes) and the unit values.
  void uploadGeometry(const std::vector<BoxInstance>& boxes, const std::vector<float>& unitValues);
  // Grid: the line instances and the grid, cell and list textures. False when a texture
  // could not be made.
  bool uploadGrid(const AccelGrid& grid);
  // Style: the rows of the edge texture that hold primitiveCount primitives.
  void uploadEdges(const std::vector<float>& texels, std::size_t primitiveCount);

  // Binds the five data textures to their units.
  void bindLineTextures() const;
  // Binds the unit texture to its unit.
  void bindUnitTexture() const;

  const fx::InstanceBuffer& lineInstances() const { return edgeInstances_; }
  const fx::InstanceBuffer& boxInstances() const { return boxInstances_; }
  bool ready() const { return edgeTexture_.name != 0; }
  // False while the grid textures of the last grid level could not be made: ownership would
  // then be decided without the grid, so the line pass draws nothing until a later sync
  // (which tries again) succeeds.
  bool gridReady() const { return gridReady_; }

 private:
  fx::GpuTexture edgeTexture_, unitTexture_, gridTexture_, cellTexture_, listTexture_;
  fx::InstanceBuffer edgeInstances_, boxInstances_;
  int uploadedGriddedUnits_ = 0;
  bool gridReady_ = false;
  bool synced_ = false;  // the rebuild counts below describe what was uploaded
  uint64_t geometryBuilds_ = 0, gridBuilds_ = 0, styleBuilds_ = 0;
};
