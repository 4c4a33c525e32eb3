#include "render/line_pass.h"

#include <algorithm>

using fx::gl;

FrameMapping currentFrameMapping(int layoutWidth, int layoutHeight) {
  // Fragments arrive in window px; the scene is laid out in px of the layout size.
  GLint viewport[4] = {0, 0, 0, 0};
  gl.GetIntegerv(GL_VIEWPORT, viewport);
  FrameMapping m;
  m.viewWidth = float(viewport[2]);
  m.viewHeight = float(viewport[3]);
  m.originX = float(viewport[0]);
  m.originY = float(viewport[1]);
  m.scaleX = layoutWidth > 0 && viewport[2] > 0 && layoutWidth != viewport[2]
                 ? float(layoutWidth) / float(viewport[2])
                 : 1.0f;
  m.scaleY = layoutHeight > 0 && viewport[3] > 0 && layoutHeight != viewport[3]
                 ? float(layoutHeight) / float(viewport[3])
                 : 1.0f;
  return m;
}

void drawLineQuads(fx::ShaderProgram& program, const SceneGpu& scene, const LineStyle& style,
                   const FrameMapping& mapping) {
  drawLineQuads(program, scene, style, mapping, 0, scene.lineInstances().instanceCount);
}

void drawLineQuads(fx::ShaderProgram& program, const SceneGpu& scene, const LineStyle& style,
                   const FrameMapping& mapping, int first, int count) {
  const fx::InstanceBuffer& quads = scene.lineInstances();
  first = std::clamp(first, 0, std::max(quads.instanceCount, 0));
  count = std::min(count, quads.instanceCount - first);
  if (program.empty() || count <= 0 || quads.vertexArray == 0) return;
  gl.UseProgram(program.name());
  scene.bindLineTextures();
  gl.Uniform1i(program.uniformLocation("uEdgeTex"), kEdgeTextureUnit);
  gl.Uniform1i(program.uniformLocation("uUnitTex"), kUnitTextureUnit);
  gl.Uniform1i(program.uniformLocation("uGridTex"), kGridTextureUnit);
  gl.Uniform1i(program.uniformLocation("uCellTex"), kCellTextureUnit);
  gl.Uniform1i(program.uniformLocation("uListTex"), kListTextureUnit);
  float packed[kLineStyleFloats];
  packLineStyle(style, mapping, packed);
  gl.Uniform4fv(program.uniformLocation("uStyle"), kLineStyleSlots, packed);
  if (first != 0) {
    quads.pointAt(first);
  } else {
    gl.BindVertexArray(quads.vertexArray);
  }
  gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
  if (first != 0) quads.pointAt(0);
  gl.BindVertexArray(0);
}

bool LinePass::create() {
  // Issued once per GL initialisation: the host's call that starts GL issues it, the frame
  // driver's build on the first frame finds it issued.
  if (general_.state() != fx::ShaderProgram::BuildState::kNone)
    return general_.state() != fx::ShaderProgram::BuildState::kFailed;
  releaseVariants();
  parallel_ = fx::hasParallelCompile();
  limits_ = queryLineProgramLimits();
  const LineProgramSources s = lineProgramSources(nullptr);
  if (s.vertex.empty() || s.fragmentBody.empty()) return false;
  generalIssued_ = frameCount_;
  return fx::startEffectBuild(general_, s.fragmentBody.c_str(), s.vertex.c_str());
}

void LinePass::release() {
  general_.release();
  releaseVariants();
}

void LinePass::beginFrame() {
  ++frameCount_;
  issuedThisFrame_ = false;
  pollBuilds();
}

bool LinePass::ready(const SceneGpu& scene) const {
  // Until the general program is linked there is nothing exact to draw with: no lines, as
  // when it cannot be built at all. Without the grid's textures ownership cannot be decided:
  // no lines rather than doubled ones, until the grid uploads.
  return general_.state() == fx::ShaderProgram::BuildState::kReady && scene.gridReady();
}

void LinePass::drawGlow(const SceneGpu& scene, const LineStyle& style,
                        const LineSceneTraits& traits, const FrameMapping& mapping) {
  // An amount of exactly 0 has no glow.
  if (!ready(scene) || style.glow[0] == 0.0f) return;
  drawPart(scene, linePartStyle(style, LinePart::kGlow), traits, mapping);
}

void LinePass::drawLines(const SceneGpu& scene, const LineStyle& style,
                         const LineSceneTraits& traits, const FrameMapping& mapping) {
  if (!ready(scene)) return;
  drawPart(scene, linePartStyle(style, LinePart::kLines), traits, mapping);
}

void LinePass::drawPart(const SceneGpu& scene, const LineStyle& partStyle,
                        const LineSceneTraits& traits, const FrameMapping& mapping) {
  // Units where some line adds nothing (its band reaches deeper than they fit: a real
  // setup's strips beside the frame around them) are drawn with a program that leaves that
  // line out, in runs of consecutive units so that units that overlap keep their order. The
  // pictures are the same bits whichever program draws a run.
  // Each run's program follows from the deepest fits of its units, so any grouping is exact;
  // too many runs are grouped coarser: by only the lines that every unit leaving something
  // out leaves out (a setup's strips of two widths beside the frame around them).
  // Units of the two list classes (a crowded unit's lists looped over, the others' written
  // out) are never in one run: each class's records are laid out for its own programs.
  // Units whose straight sides all end at corner arcs (every corner rounded) are drawn apart
  // from units with a sharp corner, with a program that leaves sharp corners out, unless the
  // runs would be too many.
  auto classOf = [&](const UnitFit& u) {
    const std::vector<uint8_t>* c = traits.listClass;
    return c && size_t(u.firstPrim) < c->size() ? int((*c)[size_t(u.firstPrim)]) : 0;
  };
  auto group = [&](int keep, bool bySharpEnds) {
    runs_.clear();
    for (const UnitFit& u : *traits.unitFits) {
      const int nothing = linesAddingNothing(partStyle, u.fits) & keep;
      const int listClass = classOf(u);
      const bool sharp = traits.sharpEnds && (u.sharpEnds || !bySharpEnds);
      if (runs_.empty() || runs_.back().nothing != nothing || runs_.back().listClass != listClass ||
          runs_.back().sharpEnds != sharp) {
        if (runs_.size() == kMaxRuns) {
          runs_.clear();
          return false;
        }
        runs_.push_back({u.firstPrim, u.firstPrim, nothing, listClass, sharp, {}});
      }
      Run& r = runs_.back();
      r.end = u.endPrim;
      r.fits.line = std::max(r.fits.line, u.fits.line);
      r.fits.inside = std::max(r.fits.inside, u.fits.inside);
      r.fits.unit = std::max(r.fits.unit, u.fits.unit);
    }
    return true;
  };
  runs_.clear();
  if (traits.unitFits && !group(~0, true) && !group(~0, false)) {
    int common = ~0;
    for (const UnitFit& u : *traits.unitFits)
      if (const int nothing = linesAddingNothing(partStyle, u.fits)) common &= nothing;
    if (common != ~0) group(common, false);
  }
  // One draw takes the whole scene's lists, which hold every unit's: the written-out class's
  // lists by kind lie in texels that no list of twelve entries or fewer reaches.
  if (runs_.size() <= 1) {
    drawRun(scene, partStyle, traits, mapping, 0, scene.lineInstances().instanceCount);
    return;
  }
  LineSceneTraits runTraits = traits;
  for (const Run& r : runs_) {
    runTraits.deepestFits = r.fits;
    runTraits.sharpEnds = r.sharpEnds;
    if (traits.listClass) {
      const ListShape& lists = traits.classShapes[r.listClass];
      runTraits.maxNeighbours = lists.most;
      runTraits.maxSegmentNeighbours = lists.segments;
      runTraits.maxArcNeighbours = lists.arcs;
    }
    drawRun(scene, partStyle, runTraits, mapping, r.first, r.end - r.first);
  }
}

void LinePass::drawRun(const SceneGpu& scene, const LineStyle& partStyle,
                       const LineSceneTraits& traits, const FrameMapping& mapping, int first,
                       int count) {
  fx::ShaderProgram* program = &general_;
  LineVariant switches;
  if (chooseLineVariant(partStyle, traits, &switches))
    if (fx::ShaderProgram* ready = variant(switches)) program = ready;
  drawLineQuads(*program, scene, partStyle, mapping, first, count);
}

void LinePass::pollBuilds() {
  // With the driver's completion query the asking never waits, so a build is asked about
  // in every frame, the one that issued it included (a driver that finished at once draws
  // with it at once). Without the query the link status is read a frame later, when a
  // driver that compiles on its own thread has had that frame.
  using State = fx::ShaderProgram::BuildState;
  if (general_.state() == State::kPending && (parallel_ || generalIssued_ < frameCount_))
    general_.poll(parallel_);
  for (const std::unique_ptr<Variant>& v : variants_)
    if (v->program.state() == State::kPending && (parallel_ || v->issued < frameCount_))
      v->program.poll(parallel_);
}

bool LinePass::mayIssue() const {
  // One build issued per frame: the driver's front end still parses and links on the
  // calling thread, so two new programs in one frame would double that frame's share.
  // Without the completion query one build at a time, so each status read finds its build
  // a frame old.
  if (issuedThisFrame_) return false;
  if (parallel_) return true;
  for (const std::unique_ptr<Variant>& v : variants_)
    if (v->program.state() == fx::ShaderProgram::BuildState::kPending) return false;
  return true;
}

fx::ShaderProgram* LinePass::variant(const LineVariant& chosen) {
  // The records passed flat follow the context's limits; a variant whose interface the
  // driver cannot take even so is never compiled.
  LineVariant switches = chosen;
  if (!fitLineVariant(limits_, &switches)) return nullptr;
  const int key = switches.key();
  for (const std::unique_ptr<Variant>& v : variants_) {
    if (v->key != key) continue;
    v->lastUse = frameCount_;
    return v->program.state() == fx::ShaderProgram::BuildState::kReady ? &v->program : nullptr;
  }
  if (!mayIssue()) return nullptr;
  if (variants_.size() >= kMaxVariants) {
    auto oldest =
        std::min_element(variants_.begin(), variants_.end(),
                         [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
    (*oldest)->program.release();
    variants_.erase(oldest);
  }
  // Issued in the frame that first needs it and drawn with once it is linked; the general
  // program draws until then. A failed build stays in the cache, so it is not tried again
  // every frame; the general program draws instead.
  auto v = std::make_unique<Variant>();
  v->key = key;
  v->lastUse = frameCount_;
  v->issued = frameCount_;
  const LineProgramSources s = lineProgramSources(&switches);
  if (!s.vertex.empty() && !s.fragmentBody.empty())
    fx::startEffectBuild(v->program, s.fragmentBody.c_str(), s.vertex.c_str());
  issuedThisFrame_ = true;
  // The completion query does not wait: a build the driver has already finished draws now.
  if (parallel_) v->program.poll(true);
  fx::ShaderProgram* ready =
      v->program.state() == fx::ShaderProgram::BuildState::kReady ? &v->program : nullptr;
  variants_.push_back(std::move(v));
  return ready;
}

void LinePass::releaseVariants() {
  for (const std::unique_ptr<Variant>& v : variants_) v->program.release();
  variants_.clear();
}
