#include "render/fill_pass.h"

#include "gpu/shader_sources.h"

using fx::gl;

bool FillPass::create() {
  const char* vertex = shaderSource("fill.vert");
  const char* fragment = shaderSource("fill.frag");
  if (!vertex || !fragment) return false;
  return fx::buildEffectProgram(program_, fragment, vertex);
}

void FillPass::release() { program_.release(); }

void FillPass::draw(const SceneGpu& scene, const Rgba& colour, float viewWidth, float viewHeight,
                    float grow) {
  const fx::InstanceBuffer& boxes = scene.boxInstances();
  if (program_.empty() || boxes.instanceCount <= 0 || boxes.vertexArray == 0) return;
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
