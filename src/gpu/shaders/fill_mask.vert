#version 410 core
// Fill program for the coverage mask, vertex stage: one instanced quad (triangle strip of 4
// vertices) per mask tile that holds coverage, cut to the mask's rectangle. Tiles do not
// overlap, so no pixel is painted twice.
//
// Space: render px, origin at the viewport's lower-left corner, y up.
//
// Per-instance attribute (divisor 1):
//   location 0  iTile  the tile's lower-left corner (px)
// Uniforms:
//   uView  vec2   viewport width and height, px
//   uRect  vec4   the mask's rectangle: x0, y0, x1, y1 (whole px)
//   uTile  float  tile side, px
// Output: vP (render px).

layout(location = 0) in vec2 iTile;

uniform vec2 uView;
uniform vec4 uRect;
uniform float uTile;

out vec2 vP;

void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  vec2 p = min(iTile + corner * uTile, uRect.zw);
  vP = p;
  gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
