#include "render/line_pass.h"

#include <algorithm>

using fx::gl;

namespace {

// Specialised line programs kept per instance. A frame needs two (its glow and its lines); a
// few more cover a show that switches between looks; one who sweeps the options evicts the
// least recently used.
constexpr size_t kMaxLineVariants = 12;

}  // namespace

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
  const fx::InstanceBuffer& quads = scene.lineInstances();
  if (program.empty() || quads.instanceCount <= 0 || quads.vertexArray == 0) return;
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
  gl.BindVertexArray(quads.vertexArray);
  gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, quads.instanceCount);
  gl.BindVertexArray(0);
}

bool LinePass::create() {
  releaseVariants();
  return buildLineProgram(general_, nullptr);
}

void LinePass::release() {
  general_.release();
  releaseVariants();
}

void LinePass::draw(const SceneGpu& scene, const LineStyle& style, const LineSceneTraits& traits,
                    const FrameMapping& mapping) {
  ++frameCount_;
  // Without the grid's textures ownership cannot be decided: no lines rather than doubled
  // ones, until the grid uploads.
  if (!scene.gridReady()) return;
  // All glow under all lines: a glow-only draw of every primitive, then a lines-only draw
  // over it on quads that reach only as far as the lines. An amount of exactly 0 has no glow.
  if (!(style.glow[0] == 0.0f))
    drawPart(scene, linePartStyle(style, LinePart::kGlow), traits, mapping);
  drawPart(scene, linePartStyle(style, LinePart::kLines), traits, mapping);
}

void LinePass::drawPart(const SceneGpu& scene, const LineStyle& partStyle,
                        const LineSceneTraits& traits, const FrameMapping& mapping) {
  fx::ShaderProgram* program = &general_;
  LineVariant switches;
  if (chooseLineVariant(partStyle, traits, &switches))
    if (fx::ShaderProgram* built = variant(switches)) program = built;
  drawLineQuads(*program, scene, partStyle, mapping);
}

fx::ShaderProgram* LinePass::variant(const LineVariant& switches) {
  const int key = switches.key();
  for (const std::unique_ptr<Variant>& v : variants_) {
    if (v->key != key) continue;
    v->lastUse = frameCount_;
    return v->program.empty() ? nullptr : &v->program;
  }
  if (variants_.size() >= kMaxLineVariants) {
    auto oldest =
        std::min_element(variants_.begin(), variants_.end(),
                         [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
    (*oldest)->program.release();
    variants_.erase(oldest);
  }
  // Built on first use, in the frame that needs it. A failed build stays in the cache as an
  // empty program, so it is not tried again every frame; the general program draws instead.
  auto v = std::make_unique<Variant>();
  v->key = key;
  v->lastUse = frameCount_;
  buildLineProgram(v->program, &switches);
  fx::ShaderProgram* built = v->program.empty() ? nullptr : &v->program;
  variants_.push_back(std::move(v));
  return built;
}

void LinePass::releaseVariants() {
  for (const std::unique_ptr<Variant>& v : variants_) v->program.release();
  variants_.clear();
}
