#include "render/glow_pass.h"

#include <algorithm>

#include "gpu/shader_sources.h"

using fx::gl;

namespace {
constexpr int kGlowUnit = 1;  // texture unit of the glow target; the input takes unit 0
}  // namespace

bool GlowPass::create() {
  if (!program_.empty()) return true;
  return fx::buildEffectProgram(program_, shaderSource("glow_add.frag"), nullptr);
}

void GlowPass::release() {
  program_.release();
  target_.release();
}

bool GlowPass::wanted(const LineStyle& style, const FrameMapping& mapping) {
  if (style.glow[0] == 0.0f) return false;
  // The sigma is in layout px; the mapping's scale is layout px per viewport px.
  const float scale = std::max(mapping.scaleX, mapping.scaleY);
  return style.glow[1] >= kHalfResolutionSigma * scale;
}

bool GlowPass::render(LinePass& lines, const SceneGpu& scene, const LineStyle& style,
                      const LineSceneTraits& traits, const FrameMapping& mapping,
                      const fx::FrameTarget& frame) {
  if (program_.empty() || !wanted(style, mapping) || !lines.ready(scene)) return false;
  const int viewWidth = int(mapping.viewWidth);
  const int viewHeight = int(mapping.viewHeight);
  if (viewWidth < 2 || viewHeight < 2) return false;
  const int width = (viewWidth + 1) / 2;
  const int height = (viewHeight + 1) / 2;
  if (target_.framebuffer == 0 || target_.texture.width != width ||
      target_.texture.height != height) {
    // Made again only when the viewport's size changes.
    if (!target_.create(width, height, GL_RGBA8)) return false;
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
  gl.Viewport(0, 0, width, height);
  gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  // The quads land where they land in the viewport (the same normalised positions); each
  // target texel covers viewWidth / width viewport px, whose centre the fragment stage takes.
  FrameMapping half = mapping;
  half.originX = 0.0f;
  half.originY = 0.0f;
  half.scaleX = mapping.scaleX * float(viewWidth) / float(width);
  half.scaleY = mapping.scaleY * float(viewHeight) / float(height);
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  lines.drawGlow(scene, style, traits, half);
  gl.Disable(GL_BLEND);
  fx::bindFrameTarget(frame);
  return true;
}

void GlowPass::draw(GLuint vertexArray, GLuint inputTexture, float maxU, float maxV,
                    float opacity) {
  if (program_.empty() || target_.framebuffer == 0) return;
  gl.UseProgram(program_.name());
  fx::bindTextureUnit(0, inputTexture);
  fx::bindTextureUnit(kGlowUnit, target_.texture.name);
  gl.Uniform1i(program_.uniformLocation("uTex"), 0);
  gl.Uniform1i(program_.uniformLocation("uGlowTex"), kGlowUnit);
  gl.Uniform2f(program_.uniformLocation("uMaxUV"), maxU, maxV);
  gl.Uniform1f(program_.uniformLocation("uOp"), inputTexture != 0 ? opacity : 0.0f);
  gl.BindVertexArray(vertexArray);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  gl.BindVertexArray(0);
  fx::bindTextureUnit(kGlowUnit, 0);
  fx::bindTextureUnit(0, 0);
}
