#version 410 core
// Line program, vertex stage: one instanced quad (triangle strip of 4 vertices) per line
// primitive, a straight segment or a corner arc piece of a ring.
//
// Space: render px, origin at the viewport's lower-left corner, y up (the scene layout).
//
// Per-instance attributes (divisor 1), one EdgeInstance per primitive, in primitive order:
//   location 0  iAB   A.x, A.y, B.x, B.y: the chord, px; the unit's inside lies to its left
//   location 1  iIdx  primitive index, unit index, bulge (px the arc strays from its chord),
//                     reach on the inside beyond the bulge (px)
//   location 2  iExt  reach before A, reach beyond B, reach on the outside beyond the bulge
//                     (px, all measured outward from the chord), unused
// Uniforms:
//   uView  vec2  viewport width and height, px
// Outputs: vP (render px, interpolated), vIdx (primitive index, unit index; flat).
//
// The quad is only where this primitive may own pixels; the fragment stage decides which of
// them it really owns.

layout(location = 0) in vec4 iAB;
layout(location = 1) in vec4 iIdx;
layout(location = 2) in vec4 iExt;

uniform vec2 uView;

out vec2 vP;
flat out vec2 vIdx;

void main() {
  vec2 a = iAB.xy;
  vec2 b = iAB.zw;
  float l = max(length(b - a), 0.0001);
  vec2 d = (b - a) / l;
  vec2 n = vec2(-d.y, d.x);  // left normal: towards the inside of the unit
  float sx = (gl_VertexID & 1) == 0 ? -iExt.x : l + iExt.y;
  float sy = (gl_VertexID & 2) == 0 ? -(iExt.z + iIdx.z) : iIdx.w + iIdx.z;
  vec2 p = a + d * sx + n * sy;
  vP = p;
  vIdx = iIdx.xy;
  gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
