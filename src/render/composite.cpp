/*
 * One three-vertex draw puts a texture on whatever framebuffer and viewport are current, using the
 * program that buildCompositeProgram must have made beforehand.
 */
#include "render/composite.h"

#include "gpu/shader_sources.h"

namespace fx {

bool buildCompositeProgram(ShaderProgram& program) {
  return buildEffectProgram(program, shaderSource("composite.frag"), nullptr);
}

void drawComposite(ShaderProgram& program, GLuint vertexArray, GLuint inputTexture, float maxU,
                   float maxV, float opacity) {
  if (inputTexture == 0 || program.empty()) return;
  gl.UseProgram(program.name());
  // Unit 0 matches the 0 given to uTex; the program and texture stay bound on return.
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, inputTexture);
  gl.Uniform1i(program.uniformLocation("uTex"), 0);
  gl.Uniform2f(program.uniformLocation("uMaxUV"), maxU, maxV);
  gl.Uniform1f(program.uniformLocation("uOp"), opacity);
  gl.BindVertexArray(vertexArray);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  gl.BindVertexArray(0);
}

}  // namespace fx
