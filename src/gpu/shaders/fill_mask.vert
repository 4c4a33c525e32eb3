#version 410 core
// Fill program for the coverage mask, vertex stage: one quad (triangle strip of 4 vertices,
// no attributes) over the mask's rectangle.
//
// Space: render px, origin at the viewport's lower-left corner, y up.
//
// Uniforms:
//   uView  vec2  viewport width and height, px
//   uRect  vec4  the mask's rectangle: x0, y0, x1, y1 (whole px)
// Output: vP (render px).

uniform vec2 uView;
uniform vec4 uRect;

out vec2 vP;

void main() {
  vec2 p = vec2((gl_VertexID & 1) == 0 ? uRect.x : uRect.z,
                (gl_VertexID & 2) == 0 ? uRect.y : uRect.w);
  vP = p;
  gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
