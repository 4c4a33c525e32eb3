/*
 * Fills the slices in two draws, plain boxes first and then the tiles of the coverage mask, each
 * with its own program. Call create once, then prepare before draw whenever the fill is shown:
 * prepare compares geometry build numbers to decide whether the mask is stale, and draw uses
 * whatever mask it left.
 */
#include "render/fill_pass.h"

#include "gpu/shader_sources.h"
#include "scene/scene_builder.h"

using fx::gl;

bool FillPass::create() {
  const char* vertex = shaderSource("fill.vert");
  const char* fragment = shaderSource("fill.frag");
  const char* maskVertex = shaderSource("fill_mask.vert");
  const char* maskFragment = shaderSource("fill_mask.frag");
  if (!vertex || !fragment || !maskVertex || !maskFragment) return false;
  // Makes the next prepare build the mask even if the geometry has not changed.
  maskMade_ = false;
  // Without the mask's program only the masked units go unfilled.
  fx::buildEffectProgram(maskProgram_, maskFragment, maskVertex);
  return fx::buildEffectProgram(program_, fragment, vertex);
}

void FillPass::release() {
  program_.release();
  maskProgram_.release();
  mask_.release();
  maskMade_ = false;
}

void FillPass::prepare(const SceneBuilder& scene) {
  const uint64_t build = scene.rebuilds().geometry;
  if (maskMade_ && build == maskGeometry_) return;
  // Recorded before the attempt, so a mask that cannot be made is not tried again in every frame,
  // only after the next geometry rebuild.
  maskMade_ = true;
  maskGeometry_ = build;
  if (maskProgram_.empty()) return;
  const SceneGeometry& g = scene.geometry();
  if (g.fill.maskRect.empty()) {
    mask_.release();
    return;
  }
  // The result can be ignored: on failure the mask is released, and draw skips it by its texture
  // name.
  mask_.create(g.prims, g.fill, scratch_);
}

void FillPass::draw(const SceneGpu& scene, const Rgba& colour, float viewWidth, float viewHeight,
                    float grow) {
  const fx::InstanceBuffer& boxes = scene.boxInstances();
  // Having no boxes skips only this half; the mask below is still drawn.
  if (!program_.empty() && boxes.instanceCount > 0 && boxes.vertexArray != 0) {
    gl.UseProgram(program_.name());
    gl.Uniform2f(program_.uniformLocation("uView"), viewWidth, viewHeight);
    gl.Uniform4f(program_.uniformLocation("uFill"), colour.r, colour.g, colour.b, colour.a);
    scene.bindUnitTexture();
    gl.Uniform1i(program_.uniformLocation("uUnitTex"), kUnitTextureUnit);
    gl.Uniform1f(program_.uniformLocation("uGrow"), grow);
    gl.BindVertexArray(boxes.vertexArray);
    gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, boxes.instanceCount);
    gl.BindVertexArray(0);
  }
  const fx::InstanceBuffer& tiles = mask_.tiles;
  if (mask_.texture.name == 0 || maskProgram_.empty() || tiles.instanceCount <= 0) return;
  const PixelRect& r = mask_.rect;
  gl.UseProgram(maskProgram_.name());
  gl.Uniform2f(maskProgram_.uniformLocation("uView"), viewWidth, viewHeight);
  // uRect takes two opposite corners, not a size: x = 10 and width = 30 are passed as 10 and 40.
  gl.Uniform4f(maskProgram_.uniformLocation("uRect"), float(r.x), float(r.y), float(r.x + r.width),
               float(r.y + r.height));
  gl.Uniform4f(maskProgram_.uniformLocation("uFill"), colour.r, colour.g, colour.b, colour.a);
  fx::bindTextureUnit(kFillMaskTextureUnit, mask_.texture.name);
  gl.Uniform1i(maskProgram_.uniformLocation("uMask"), kFillMaskTextureUnit);
  gl.Uniform1f(maskProgram_.uniformLocation("uTile"), float(kMaskTile));
  gl.BindVertexArray(tiles.vertexArray);
  gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, tiles.instanceCount);
  gl.BindVertexArray(0);
  gl.ActiveTexture(GL_TEXTURE0);
}
