#include "render/scene_gpu.h"

#include <algorithm>

#include "scene/edge_records.h"
#include "scene/scene_builder.h"

using fx::gl;

namespace {

static_assert(sizeof(EdgeInstance) == 12 * sizeof(float), "three vec4 attributes per primitive");
static_assert(sizeof(BoxInstance) == 8 * sizeof(float), "two vec4 attributes per box");

// Copies `values` (entries of `channels` floats) into whole 2048-wide rows of zeros, at least
// one row, and re-creates the texture from them.
bool uploadWide(fx::GpuTexture& texture, const std::vector<float>& values, int channels,
                GLenum internalFormat, GLenum clientFormat) {
  const size_t width = size_t(fx::kWideDataTextureWidth);
  const size_t entries = values.size() / size_t(channels);
  const size_t rows = std::max<size_t>(1, (entries + width - 1) / width);
  std::vector<float> padded(rows * width * size_t(channels), 0.0f);
  std::copy(values.begin(), values.begin() + std::ptrdiff_t(entries * size_t(channels)),
            padded.begin());
  return texture.create(int(width), int(rows), internalFormat, GL_NEAREST, GL_CLAMP_TO_EDGE,
                        padded.data(), clientFormat, GL_FLOAT);
}

// Re-creates the grid texture (256 x kGridTextureHeight RGBA32F) from the grid records and the cell
// (RG32F) and list (R32F) textures, 2048 texels wide, from the cell and list arrays padded with
// zeros to whole rows (at least one). False when a texture could not be made.
bool uploadGridTextures(const AccelGrid& grid, fx::GpuTexture& gridTexture,
                        fx::GpuTexture& cellTexture, fx::GpuTexture& listTexture) {
  const size_t recordFloats = size_t(fx::kDataTextureWidth) * kGridTextureHeight * 4;
  bool ok;
  if (grid.gridRecords.size() >= recordFloats) {
    ok = gridTexture.create(fx::kDataTextureWidth, kGridTextureHeight, GL_RGBA32F, GL_NEAREST,
                            GL_CLAMP_TO_EDGE, grid.gridRecords.data(), GL_RGBA, GL_FLOAT);
  } else {
    // A grid that was never built: no unit has a grid.
    std::vector<float> records(recordFloats, 0.0f);
    std::copy(grid.gridRecords.begin(), grid.gridRecords.end(), records.begin());
    ok = gridTexture.create(fx::kDataTextureWidth, kGridTextureHeight, GL_RGBA32F, GL_NEAREST,
                            GL_CLAMP_TO_EDGE, records.data(), GL_RGBA, GL_FLOAT);
  }
  ok = uploadWide(cellTexture, grid.cells, 2, GL_RG32F, GL_RG) && ok;
  ok = uploadWide(listTexture, grid.lists, 1, GL_R32F, GL_RED) && ok;
  return ok;
}

}  // namespace

bool SceneGpu::create() {
  bool ok = edgeInstances_.setup({4, 4, 4}, 1);
  ok = boxInstances_.setup({4, 4}, 1) && ok;
  ok = edgeTexture_.create(kEdgeTextureWidth, kEdgeTextureHeight, GL_RGBA32F, GL_NEAREST,
                           GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT) &&
       ok;
  ok = unitTexture_.create(fx::kDataTextureWidth, kUnitTextureHeight, GL_RGBA32F, GL_NEAREST,
                           GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT) &&
       ok;
  // The new objects hold nothing yet: the next sync uploads every level.
  synced_ = false;
  uploadedGriddedUnits_ = 0;
  return ok;
}

void SceneGpu::release() {
  edgeInstances_.release();
  boxInstances_.release();
  edgeTexture_.release();
  unitTexture_.release();
  gridTexture_.release();
  cellTexture_.release();
  listTexture_.release();
  uploadedGriddedUnits_ = 0;
  gridReady_ = false;
  synced_ = false;
}

void SceneGpu::sync(const SceneBuilder& scene) {
  const SceneBuilder::Rebuilds& r = scene.rebuilds();
  // A level rebuilt forces the levels below it in the builder too, so the counts move
  // together; each is still compared on its own.
  if (!synced_ || r.geometry != geometryBuilds_)
    uploadGeometry(scene.geometry().fill.boxes, scene.geometry().unitValues);
  if (!synced_ || r.grid != gridBuilds_ || !gridReady_) uploadGrid(scene.grid());
  if (!synced_ || r.style != styleBuilds_)
    uploadEdges(scene.style().edgeTexels, scene.geometry().prims.prims.size());
  geometryBuilds_ = r.geometry;
  gridBuilds_ = r.grid;
  styleBuilds_ = r.style;
  synced_ = true;
}

void SceneGpu::uploadGeometry(const std::vector<BoxInstance>& boxes,
                              const std::vector<float>& unitValues) {
  boxInstances_.upload(reinterpret_cast<const float*>(boxes.data()),
                       static_cast<int>(boxes.size()));
  const size_t texels = size_t(fx::kDataTextureWidth) * kUnitTextureHeight;
  if (unitValues.size() >= texels * 4) unitTexture_.rewrite(unitValues.data(), GL_RGBA, GL_FLOAT);
}

bool SceneGpu::uploadGrid(const AccelGrid& grid) {
  edgeInstances_.upload(reinterpret_cast<const float*>(grid.instances.data()),
                        static_cast<int>(grid.instances.size()));
  // Two builds in a row without a gridded unit leave the same zeros: skip the second.
  if (gridTexture_.name != 0 && grid.griddedUnits == 0 && uploadedGriddedUnits_ == 0) {
    gridReady_ = true;
    return true;
  }
  const bool ok = uploadGridTextures(grid, gridTexture_, cellTexture_, listTexture_);
  // A failed upload leaves no texture: the next one must not take the zeros for granted.
  uploadedGriddedUnits_ = ok ? grid.griddedUnits : -1;
  gridReady_ = ok;
  return ok;
}

void SceneGpu::uploadEdges(const std::vector<float>& texels, std::size_t primitiveCount) {
  // Only the rows that hold primitives: the rest is never read.
  const int rows = edgeRowsUsed(primitiveCount);
  if (texels.size() < size_t(rows) * kEdgeTextureWidth * 4) return;
  edgeTexture_.rewriteRows(rows, texels.data(), GL_RGBA, GL_FLOAT);
}

void SceneGpu::bindLineTextures() const {
  fx::bindTextureUnit(kEdgeTextureUnit, edgeTexture_.name);
  fx::bindTextureUnit(kUnitTextureUnit, unitTexture_.name);
  fx::bindTextureUnit(kGridTextureUnit, gridTexture_.name);
  fx::bindTextureUnit(kCellTextureUnit, cellTexture_.name);
  fx::bindTextureUnit(kListTextureUnit, listTexture_.name);
}

void SceneGpu::bindUnitTexture() const { fx::bindTextureUnit(kUnitTextureUnit, unitTexture_.name); }
