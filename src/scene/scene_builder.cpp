#include "scene/scene_builder.h"

#include <algorithm>
#include <cstdio>

#include "scene/edge_records.h"
#include "slices/slice_source.h"

using fx::gl;

namespace {

// Formatted signature texts stay far below this: at most a dozen numbers, and a float printed
// with %.2f takes at most 48 bytes even at 3.4e38.
constexpr size_t kSignatureBytes = 768;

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

// Replaces `text` with the formatted prefix, reusing its storage: after the first frame the
// per-frame signature costs no allocation.
void assignText(std::string& text, const char* formatted, int length) {
  const size_t n = length < 0 ? 0 : std::min(size_t(length), kSignatureBytes - 1);
  text.assign(formatted, n);
}

}  // namespace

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

bool SceneBuilder::createGpuObjects() {
  bool ok = edgeInstances_.setup({4, 4, 4}, 1);
  ok = boxInstances_.setup({4, 4}, 1) && ok;
  ok = edgeTexture_.create(kEdgeTextureWidth, kEdgeTextureHeight, GL_RGBA32F, GL_NEAREST,
                           GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT) &&
       ok;
  ok = unitTexture_.create(fx::kDataTextureWidth, kUnitTextureHeight, GL_RGBA32F, GL_NEAREST,
                           GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT) &&
       ok;
  // The new objects hold nothing yet: the next update rebuilds and uploads every level.
  geometrySignature_.clear();
  gridSignature_.clear();
  styleSignature_.clear();
  unitsDirty_ = true;
  return ok;
}

void SceneBuilder::releaseGpuObjects() {
  edgeInstances_.release();
  boxInstances_.release();
  edgeTexture_.release();
  unitTexture_.release();
  gridTexture_.release();
  cellTexture_.release();
  listTexture_.release();
  uploadedGriddedUnits_ = 0;
  geometry_.layout.clear();
  geometry_.units.clear();
  geometry_.prims.clear();
  geometry_.boxUnit.clear();
  geometry_.boxInstances.clear();
  primitiveCount_ = 0;
  anyArc_ = false;
}

void SceneBuilder::update(const SceneRequest& request) {
  if (edgeTexture_.name == 0) return;  // before the snapshot is even taken
  update(request, SliceSource::instance().current());
}

void SceneBuilder::update(const SceneRequest& request,
                          const std::shared_ptr<const SliceSnapshot>& snapshot) {
  if (edgeTexture_.name == 0) return;
  if (request.viewWidth <= 0 || request.viewHeight <= 0) return;
  layoutWidth_ = request.viewWidth;
  layoutHeight_ = request.viewHeight;
  const uint32_t version = snapshot ? uint32_t(snapshot->version) : 0u;

  char text[kSignatureBytes];
  int n = std::snprintf(text, sizeof text, "%u|%d|%d|%d|%d|%d|%d|%.2f|%d|%.2f|%d|%d|", version,
                        request.sliceMode, request.screen, request.sliceFrom, request.sliceTo,
                        request.gridColumns, request.gridRows, double(request.gridGap),
                        request.joinMode, double(request.cornerRadius), request.viewWidth,
                        request.viewHeight);
  assignText(scratch_, text, n);
  scratch_ += request.nameFilter;
  bool changed = false;
  if (scratch_ != geometrySignature_) {
    geometrySignature_.swap(scratch_);
    buildGeometry(request, snapshot.get());
    changed = true;
  }

  // The builders get the powers themselves; the text only decides whether they run.
  const float insideReach = quantiseReach(request.insideReach);
  const float outsideReach = quantiseReach(request.outsideReach);
  n = std::snprintf(text, sizeof text, "%.2f|%.2f", double(insideReach), double(outsideReach));
  assignText(scratch_, text, n);
  if (changed || scratch_ != gridSignature_) {
    gridSignature_.swap(scratch_);
    buildGrid(insideReach, outsideReach);
    changed = true;
  }

  n = std::snprintf(text, sizeof text, "%.3f|%d", double(request.dashPeriod), request.dashFit);
  assignText(scratch_, text, n);
  if (changed || scratch_ != styleSignature_) {
    styleSignature_.swap(scratch_);
    buildStyle(request);
  }
}

void SceneBuilder::buildGeometry(const SceneRequest& request, const SliceSnapshot* snapshot) {
  ++rebuilds_.geometry;
  buildSceneGeometry(request, snapshot, geometry_);
  primitiveCount_ = static_cast<int>(geometry_.prims.prims.size());
  anyArc_ = std::any_of(geometry_.prims.prims.begin(), geometry_.prims.prims.end(),
                        [](const PrimitiveRecord& p) { return p.arc; });
  boxInstances_.upload(reinterpret_cast<const float*>(geometry_.boxInstances.data()),
                       static_cast<int>(geometry_.boxInstances.size()));
  unitsDirty_ = true;
}

void SceneBuilder::buildGrid(float insideReach, float outsideReach) {
  ++rebuilds_.grid;
  ::buildGrid(geometry_.prims, insideReach, outsideReach, grid_);
  edgeInstances_.upload(reinterpret_cast<const float*>(grid_.instances.data()),
                        static_cast<int>(grid_.instances.size()));
  uploadGrid();
}

void SceneBuilder::buildStyle(const SceneRequest& request) {
  ++rebuilds_.style;
  buildSceneStyle(geometry_, grid_, request.dashPeriod, request.dashFit, style_);
  // Only the rows that hold primitives: the rest is never read.
  edgeTexture_.rewriteRows(edgeRowsUsed(geometry_.prims.prims.size()), style_.edgeTexels.data(),
                           GL_RGBA, GL_FLOAT);
}

void SceneBuilder::uploadGrid() {
  // Two builds in a row without a gridded unit leave the same zeros: skip the second.
  if (gridTexture_.name != 0 && grid_.griddedUnits == 0 && uploadedGriddedUnits_ == 0) return;
  uploadedGriddedUnits_ = grid_.griddedUnits;
  uploadGridTextures(grid_, gridTexture_, cellTexture_, listTexture_);
}

void SceneBuilder::uploadUnitValues(int textureUnit) {
  unitsDirty_ = false;
  const size_t texels = size_t(fx::kDataTextureWidth) * kUnitTextureHeight;
  if (geometry_.unitValues.size() < texels * 4) return;
  gl.ActiveTexture(GL_TEXTURE0 + GLenum(textureUnit));
  unitTexture_.rewrite(geometry_.unitValues.data(), GL_RGBA, GL_FLOAT);
}

void SceneBuilder::drawLines(fx::ShaderProgram& program) {
  const int count = std::min(primitiveCount_, edgeInstances_.instanceCount);
  if (count <= 0 || edgeInstances_.vertexArray == 0) return;
  if (unitsDirty_) uploadUnitValues(kUnitTextureUnit);
  fx::bindTextureUnit(kEdgeTextureUnit, edgeTexture_.name);
  fx::bindTextureUnit(kUnitTextureUnit, unitTexture_.name);
  fx::bindTextureUnit(kGridTextureUnit, gridTexture_.name);
  fx::bindTextureUnit(kCellTextureUnit, cellTexture_.name);
  fx::bindTextureUnit(kListTextureUnit, listTexture_.name);
  gl.Uniform1i(program.uniformLocation("uEdgeTex"), kEdgeTextureUnit);
  gl.Uniform1i(program.uniformLocation("uUnitTex"), kUnitTextureUnit);
  gl.Uniform1i(program.uniformLocation("uGridTex"), kGridTextureUnit);
  gl.Uniform1i(program.uniformLocation("uCellTex"), kCellTextureUnit);
  gl.Uniform1i(program.uniformLocation("uListTex"), kListTextureUnit);

  // Fragments arrive in window px; the scene is laid out in px of the layout size. A host
  // that draws into a viewport of another size (or offset) gets the scene stretched onto it.
  GLint viewport[4] = {0, 0, 0, 0};
  gl.GetIntegerv(GL_VIEWPORT, viewport);
  gl.Uniform2f(program.uniformLocation("uFragOrg"), float(viewport[0]), float(viewport[1]));
  const float sx = layoutWidth_ > 0 && viewport[2] > 0 && layoutWidth_ != viewport[2]
                       ? float(layoutWidth_) / float(viewport[2])
                       : 1.0f;
  const float sy = layoutHeight_ > 0 && viewport[3] > 0 && layoutHeight_ != viewport[3]
                       ? float(layoutHeight_) / float(viewport[3])
                       : 1.0f;
  gl.Uniform2f(program.uniformLocation("uFragScale"), sx, sy);

  gl.BindVertexArray(edgeInstances_.vertexArray);
  gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
  gl.BindVertexArray(0);
}

void SceneBuilder::drawBoxes(fx::ShaderProgram& program, float grow, int textureUnit) {
  const int count = boxInstances_.instanceCount;
  if (count <= 0 || boxInstances_.vertexArray == 0) return;
  if (unitsDirty_) uploadUnitValues(textureUnit);
  fx::bindTextureUnit(textureUnit, unitTexture_.name);
  gl.Uniform1i(program.uniformLocation("uUnitTex"), textureUnit);
  gl.Uniform1f(program.uniformLocation("uGrow"), grow);
  gl.BindVertexArray(boxInstances_.vertexArray);
  gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
  gl.BindVertexArray(0);
}
