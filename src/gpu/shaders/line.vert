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
//                     (px, all measured outward from the chord), taper flags: 1 the quad
//                     ends at A's corner bisector, 2 at B's (segments only)
// Uniforms:
//   uStyle    vec4[FX_STYLE_SLOTS]  the line style record (see line.frag); this stage reads
//                        the viewport size (FX_S_VIEW.xy) and the frame's inside and outside
//                        reach (FX_S_SCALE.zw: px before rounding; 0: the quads' own extents)
//   uEdgeTex  sampler2D  the edge texture (as in line.frag): arc radius and trims
// Outputs: vP (render px, interpolated), vIdx (primitive index, unit index; flat).
//
// The quad is only where this primitive may own pixels; the fragment stage decides which of
// them it really owns.
//
// Specialised builds (FX_VARIANT defined, with the switches of line.frag) also hand the
// fragment stage, as flat outputs, some of the edge records that every fragment of the quad
// reads: llvmpipe fetches a texel once per fragment, this stage once per vertex. Flat values
// arrive bit for bit, so ownership compares exactly the numbers a texel fetch would give.
// Which records travel is fixed per variant by line_program (FX_PASS_*): all of them where
// the context's interface limits take them, else as many as fit (GL 4.1 guarantees 64
// components, 16 vec4 locations); the fragment stage reads the rest itself, the style from
// the uniform and the records at the same flat index.
//   vStyle[]     the style record but its last slot (FX_S_DASH_ON), which only the general
//                program reads (FX_PASS_STYLE)
//   vUnitRec     the unit's UnitValues texel (FX_PASS_UNIT)
//   vOwn<t>      texel t of this primitive, for each bit t of FX_PASS_OWN
//   vCornerX[2]  per corner neighbour (at A, then at B): (texel 2 z, texel 5 x, texel 5 y,
//                texel 3 z) (FX_PASS_CORNER_X)
//   vCorner[4]   per corner neighbour: its texels 0 and 1 (FX_PASS_CORNER)
//   vNbrIdx[]    the neighbour list's slots (texels 8, 9: indices, four per texel; -1 empty)
//                (FX_NEIGHBOURS > 0); with FX_ARC_NEIGHBOURS the straight segments first, in
//                list order, then the corner arcs from slot FX_NEIGHBOURS - FX_ARC_NEIGHBOURS
//                (FX_ARC_NEIGHBOURS -1: the list as it is, each slot either kind)
//   vNbr[n]      texel 0 of the neighbour in slot n (a pair of arc pieces: the chord from the
//                first's start to the second's end), vNbrArc[k] texel 4 of the k-th arc slot
//                (with -1: of slot k)

layout(location = 0) in vec4 iAB;
layout(location = 1) in vec4 iIdx;
layout(location = 2) in vec4 iExt;

uniform vec4 uStyle[FX_STYLE_SLOTS];

out vec2 vP;
flat out vec2 vIdx;

uniform sampler2D uEdgeTex;

vec4 fxET(int i) { return texelFetch(uEdgeTex, ivec2(i & 255, i >> 8), 0); }

#ifndef FX_ARC_NEIGHBOURS
#define FX_ARC_NEIGHBOURS 0
#endif

#ifdef FX_VARIANT
#if (FX_PASS_OWN & 1) != 0
flat out vec4 vOwn0;
#endif
#if (FX_PASS_OWN & 2) != 0
flat out vec4 vOwn1;
#endif
#if (FX_PASS_OWN & 4) != 0
flat out vec4 vOwn2;
#endif
#if (FX_PASS_OWN & 8) != 0
flat out vec4 vOwn3;
#endif
#if (FX_PASS_OWN & 16) != 0
flat out vec4 vOwn4;
#endif
#if (FX_PASS_OWN & 32) != 0
flat out vec4 vOwn5;
#endif
#if FX_PASS_CORNER_X
flat out vec4 vCornerX[2];
#endif
#if FX_PASS_CORNER
flat out vec4 vCorner[4];
#endif
#if FX_PASS_STYLE
flat out vec4 vStyle[FX_STYLE_SLOTS - 1];
#endif
#if FX_PASS_UNIT
uniform sampler2D uUnitTex;
flat out vec4 vUnitRec;
#endif
#if FX_NEIGHBOURS > 0
flat out vec4 vNbrIdx[(FX_NEIGHBOURS + 3) / 4];
flat out vec4 vNbr[FX_NEIGHBOURS];
#if FX_ARCS && FX_ARC_NEIGHBOURS > 0
flat out vec4 vNbrArc[FX_ARC_NEIGHBOURS];
#elif FX_ARCS && FX_ARC_NEIGHBOURS < 0
flat out vec4 vNbrArc[FX_NEIGHBOURS];
#endif
#endif

// Indices travel as floats; empty list slots hold -1 and read primitive 0 (never used).
int fxIndex(float x) { return max(int(x + 0.5), 0); }

// Texel 0 of the neighbour in list slot s: a pair of arc pieces j, j + 1 that continue each
// other on one circle (an eighth added, as in line.frag) is one arc from j's start to
// j + 1's end.
vec4 fxNeighbourChord(float s) {
  int j = 16 * fxIndex(s);
  vec4 o = fxET(j);
  if (fract(s * 4.0) > 0.25) o.zw = fxET(j + 16).zw;
  return o;
}

void fxPassRecords() {
#if FX_PASS_STYLE
  for (int i = 0; i < FX_STYLE_SLOTS - 1; ++i) vStyle[i] = uStyle[i];
#endif
#if FX_PASS_UNIT
  int u = fxIndex(iIdx.y);
  vUnitRec = texelFetch(uUnitTex, ivec2(u & 255, u >> 8), 0);
#endif
  int base = 16 * fxIndex(iIdx.x);
#if (FX_PASS_OWN & 1) != 0
  vOwn0 = fxET(base);
#endif
#if (FX_PASS_OWN & 2) != 0
  vOwn1 = fxET(base + 1);
#endif
#if (FX_PASS_OWN & 4) != 0
  vOwn2 = fxET(base + 2);
#endif
#if (FX_PASS_OWN & 8) != 0
  vOwn3 = fxET(base + 3);
#endif
#if (FX_PASS_OWN & 16) != 0
  vOwn4 = fxET(base + 4);
#endif
#if (FX_PASS_OWN & 32) != 0
  vOwn5 = fxET(base + 5);
#endif
#if FX_PASS_CORNER_X || FX_PASS_CORNER
  vec4 t2 = fxET(base + 2);
  for (int s = 0; s < 2; ++s) {
    int o = 16 * fxIndex(t2[s]);
#if FX_PASS_CORNER
    vCorner[2 * s] = fxET(o);
    vCorner[2 * s + 1] = fxET(o + 1);
#endif
#if FX_PASS_CORNER_X
    vCornerX[s] = vec4(fxET(o + 2).z, fxET(o + 5).xy, fxET(o + 3).z);
#endif
  }
#endif
#if FX_NEIGHBOURS > 0 && !(FX_ARCS && FX_ARC_NEIGHBOURS > 0)
  for (int i = 0; i < (FX_NEIGHBOURS + 3) / 4; ++i) vNbrIdx[i] = fxET(base + 8 + i);
  for (int n = 0; n < FX_NEIGHBOURS; ++n) {
    int j = 16 * fxIndex(vNbrIdx[n / 4][n % 4]);
    vNbr[n] = fxNeighbourChord(vNbrIdx[n / 4][n % 4]);
#if FX_ARCS && FX_ARC_NEIGHBOURS < 0
    vNbrArc[n] = fxET(j + 4);
#endif
  }
#elif FX_NEIGHBOURS > 0
  // Each kind in slots of its own: the scene lays the list out so in texels 13 to 15, the
  // straight segments from slot 0 and the arcs from slot FX_NEIGHBOURS - FX_ARC_NEIGHBOURS,
  // each in list order, -1 in empty slots (scene/edge_records.h).
  for (int i = 0; i < (FX_NEIGHBOURS + 3) / 4; ++i) vNbrIdx[i] = fxET(base + 13 + i);
  for (int n = 0; n < FX_NEIGHBOURS; ++n) vNbr[n] = fxNeighbourChord(vNbrIdx[n / 4][n % 4]);
  const int kSegSlots = FX_NEIGHBOURS - FX_ARC_NEIGHBOURS;
  for (int k = 0; k < FX_ARC_NEIGHBOURS; ++k)
    vNbrArc[k] = fxET(16 * fxIndex(vNbrIdx[(kSegSlots + k) / 4][(kSegSlots + k) % 4]) + 4);
#endif
}
#endif

void main() {
  vec2 a = iAB.xy;
  vec2 b = iAB.zw;
  float l = max(length(b - a), 0.0001);
  vec2 d = (b - a) / l;
  vec2 n = vec2(-d.y, d.x);  // left normal: towards the inside of the unit
  float outside = iExt.z;  // px beyond the bulge
  float inside = iIdx.w;   // px beyond the bulge
  float before = iExt.x;   // px before A
  float beyond = iExt.y;   // px beyond B
  int base = 16 * int(iIdx.x + 0.5);
  vec4 trims = fxET(base + 5);
  vec2 reach = uStyle[FX_S_SCALE].zw;
  if (reach.y > 0.0) {
    // The quads were sized for the reaches rounded up to a power of 1.25, so that animating
    // a thickness or the glow size rebuilds them rarely. Nothing is drawn beyond this frame's
    // own reaches: the quad stops there (1.5 px on for anti-aliasing), where the rounded
    // reach would have cut it at a place that jumps as the reach grows.
    outside = min(outside, reach.y + 1.5);
    inside = min(inside, reach.x + 1.5);
    float depthIn = inside - 1.5;
    if (fxET(base + 4).z > 0.0) {
      float r = max(depthIn, reach.y) + 1.5;
      before = min(before, r);
      beyond = min(beyond, r);
    } else {
      // Past a corner the lines' mitre meets at trim x depth; sharper corners than a trim of
      // 2.5 are cut off at 2.5 x the rounded reach, a place in the drawing that stays.
      if (abs(trims.x) <= 2.5)
        before = min(before, abs(trims.x) * (trims.x >= 0.0 ? reach.y : depthIn) + 1.5);
      if (abs(trims.y) <= 2.5)
        beyond = min(beyond, abs(trims.y) * (trims.y >= 0.0 ? reach.y : depthIn) + 1.5);
    }
  }
  float sy = (gl_VertexID & 2) == 0 ? -(outside + iIdx.z) : inside + iIdx.z;
  float lo = -before;
  float hi = l + beyond;
  int taper = int(iExt.w + 0.5);
  if (taper != 0) {
    // The neighbour at a tapered end owns everything past the corner's bisector (x = y *
    // start trim from A, l - y * end trim from B, y across from the chord): the quad ends
    // 1.5 px beyond it, on a straight line from the outer to the inner edge. Ends that cross
    // at this edge meet halfway, which keeps the quad around every pixel between the two
    // bisectors.
    // An arc piece's ends run along its radii instead, from each end through the centre
    // (line_quads: it owns nothing beyond them).
    vec4 t4 = fxET(base + 4);
    if (t4.z > 0.0) trims.xy = vec2(0.5 * l / dot(t4.xy - a, n));
    if ((taper & 1) != 0) lo = sy * trims.x - 1.5;
    if ((taper & 2) != 0) hi = l - sy * trims.y + 1.5;
    if (lo > hi) lo = hi = 0.5 * (lo + hi);
  }
  float sx = (gl_VertexID & 1) == 0 ? lo : hi;
  vec2 p = a + d * sx + n * sy;
  vP = p;
  vIdx = iIdx.xy;
#ifdef FX_VARIANT
  fxPassRecords();
#endif
  gl_Position = vec4(p / uStyle[FX_S_VIEW].xy * 2.0 - 1.0, 0.0, 1.0);
}
