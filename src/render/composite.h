// The composite: the input picture drawn over the whole viewport at an opacity, the effect's
// background and the frame driver's pass-through when the effect cannot draw.
#pragma once

#include "gpu/shader_program.h"

namespace fx {

// Builds the program that draws the input picture at an opacity (uTex, uMaxUV, uOp).
bool buildCompositeProgram(ShaderProgram& program);

// Draws inputTexture over the whole viewport with all four channels scaled by opacity
// (0..1). maxU, maxV: the used fraction of a texture padded to hardware size. Leaves the
// blend state alone: with blending off the result replaces the framebuffer. Does nothing
// without a texture or a program.
void drawComposite(ShaderProgram& program, GLuint vertexArray, GLuint inputTexture, float maxU,
                   float maxV, float opacity);

}  // namespace fx
