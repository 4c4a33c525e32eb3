#version 410 core
// Fill program, vertex stage: one instanced quad (triangle strip of 4 vertices) per slice box,
// an oriented rectangle.
//
// Space: render px, origin at the viewport's lower-left corner, y up.
//
// Per-instance attributes (divisor 1), one BoxInstance per box:
//   location 0  iCA  centre x, centre y (px), x axis x, x axis y (unit vector)
//   location 1  iHI  half width, half height (px), box index, unit index
// Uniforms:
//   uView  vec2   viewport width and height, px
//   uGrow  float  px added to both half sizes (0 in the render pass)
// Outputs: vP (render px), vQ (px from the centre in the box frame), and flat vHalf (half
// size, px), vIdx (box index, unit index), vFrame (centre and x axis).

layout(location = 0) in vec4 iCA;
layout(location = 1) in vec4 iHI;

uniform vec2 uView;
uniform float uGrow;

out vec2 vP;
out vec2 vQ;
flat out vec2 vHalf;
flat out vec2 vIdx;
flat out vec4 vFrame;

void main() {
  vec2 ax = iCA.zw;
  vec2 ay = vec2(-ax.y, ax.x);
  vec2 h = iHI.xy + vec2(uGrow);
  vec2 q = vec2((gl_VertexID & 1) == 0 ? -h.x : h.x, (gl_VertexID & 2) == 0 ? -h.y : h.y);
  vec2 p = iCA.xy + ax * q.x + ay * q.y;
  vP = p;
  vQ = q;
  vHalf = iHI.xy;
  vIdx = iHI.zw;
  vFrame = iCA;
  gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
