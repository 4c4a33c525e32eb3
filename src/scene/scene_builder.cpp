/*
 * Keeps a scene up to date by rebuilding only the stages whose inputs changed. The stages run in
 * the order geometry, grid, style, and each compares a text signature of its inputs with the one
 * from its last build. Later stages read the results of earlier ones, so one rebuild forces all
 * that follow.
 */
#include "scene/scene_builder.h"

#include <algorithm>
#include <cstdio>

#include "scene/edge_records.h"
#include "slices/slice_snapshot.h"

namespace {

// Formatted signature texts stay far below this: at most a dozen numbers, and a float printed
// with %.2f takes at most 48 bytes even at 3.4e38.
constexpr size_t kSignatureBytes = 768;

// Replaces `text` with the formatted prefix, reusing its storage: after the first frame the
// per-frame signature costs no allocation.
void assignText(std::string& text, const char* formatted, int length) {
  // snprintf returns the length the full text would have had, which can exceed the buffer, so it
  // is capped at what was stored; a negative result means failure and gives an empty text.
  const size_t n = length < 0 ? 0 : std::min(size_t(length), kSignatureBytes - 1);
  text.assign(formatted, n);
}

}  // namespace

// Every formatted signature contains a separator, so none equals an empty one and the next update
// that gets past its size check runs all stages.
void SceneBuilder::invalidate() {
  geometrySignature_.clear();
  gridSignature_.clear();
  styleSignature_.clear();
}

void SceneBuilder::update(const SceneRequest& request,
                          const std::shared_ptr<const SliceSnapshot>& snapshot) {
  // An empty view keeps the previous scene and signatures untouched.
  if (request.viewWidth <= 0 || request.viewHeight <= 0) return;
  layoutWidth_ = request.viewWidth;
  layoutHeight_ = request.viewHeight;
  const uint32_t version = snapshot ? uint32_t(snapshot->version) : 0u;

  char text[kSignatureBytes];
  // Values are compared as printed: a corner radius going from 4.001 to 4.002 prints 4.00 both
  // times and triggers no rebuild.
  int n = std::snprintf(text, sizeof text, "%u|%d|%d|%d|%d|%d|%d|%.2f|%d|%.2f|%d|%d|", version,
                        request.sliceMode, request.screen, request.sliceFrom, request.sliceTo,
                        request.gridColumns, request.gridRows, double(request.gridGap),
                        request.joinMode, double(request.cornerRadius), request.viewWidth,
                        request.viewHeight);
  assignText(scratch_, text, n);
  // Appended to the string, not printed into the fixed buffer, because the filter's length has no
  // bound here.
  scratch_ += request.nameFilter;
  bool changed = false;
  if (scratch_ != geometrySignature_) {
    // Swapping hands the old signature's storage to scratch_ for reuse by the next text.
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
  // These figures depend on the primitives alone, so they are refreshed here and hold until the
  // next geometry build. The leading :: picks the free functions over members of the same name.
  primitiveCount_ = static_cast<int>(geometry_.prims.prims.size());
  anyArc_ = std::any_of(geometry_.prims.prims.begin(), geometry_.prims.prims.end(),
                        [](const PrimitiveRecord& p) { return p.arc; });
  anySharpEnd_ = ::anySharpEnd(geometry_.prims);
  arcLineEnds_ = ::arcLineEnds(geometry_.prims);
  cornerGlowRadius_ = ::cornerGlowRadius(geometry_.prims);
  concaveGlowRadius_ = ::concaveGlowRadius(geometry_.prims);
}

void SceneBuilder::buildGrid(float insideReach, float outsideReach) {
  ++rebuilds_.grid;
  ::buildGrid(geometry_.prims, insideReach, outsideReach, grid_);
  // Both fits read grid_.insideFit, so they must follow the grid build, and are renewed even when
  // only a reach changed.
  deepestFits_ = ::deepestFits(geometry_.prims, grid_.insideFit);
  ::unitFits(geometry_.prims, grid_.insideFit, unitFits_);
}

void SceneBuilder::buildStyle(const SceneRequest& request) {
  ++rebuilds_.style;
  // Takes both geometry_ and grid_, which is why a change in either reruns it.
  buildSceneStyle(geometry_, grid_, request.dashPeriod, request.dashFit, style_);
}
