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
// fragment stage, as flat outputs, the edge records that every fragment of the quad reads:
// llvmpipe fetches a texel once per fragment, this stage once per vertex. Flat values arrive
// bit for bit, so ownership compares exactly the numbers a texel fetch would give.
//   vStyle[]     the style record but its last slot (FX_S_DASH_ON), which only the general
//                program reads
//   vOwn[6]      texels 0..5 of this primitive
//   vCorner[6]   per corner neighbour (at A, then at B): its texels 0 and 1, then
//                (texel 2 z, texel 5 x, texel 5 y, texel 3 z)
//   vUnitRec     the unit's UnitValues texel
//   vNbrIdx      texel 8: the first four neighbour indices (FX_NEIGHBOURS >= 0)
//   vNbr[n]      texel 0 of neighbour n, vNbrArc[n] its texel 4 (with FX_ARCS)

layout(location = 0) in vec4 iAB;
layout(location = 1) in vec4 iIdx;
layout(location = 2) in vec4 iExt;

uniform vec4 uStyle[FX_STYLE_SLOTS];

out vec2 vP;
flat out vec2 vIdx;

uniform sampler2D uEdgeTex;

vec4 fxET(int i) { return texelFetch(uEdgeTex, ivec2(i & 255, i >> 8), 0); }

#ifdef FX_VARIANT
uniform sampler2D uUnitTex;
flat out vec4 vStyle[FX_STYLE_SLOTS - 1];
flat out vec4 vOwn[6];
flat out vec4 vCorner[6];
flat out vec4 vUnitRec;
#if FX_NEIGHBOURS > 0
flat out vec4 vNbrIdx;
flat out vec4 vNbr[FX_NEIGHBOURS];
#if FX_ARCS
flat out vec4 vNbrArc[FX_NEIGHBOURS];
#endif
#endif

// Indices travel as floats; empty list slots hold -1 and read primitive 0 (never used).
int fxIndex(float x) { return max(int(x + 0.5), 0); }

void fxPassRecords() {
  for (int i = 0; i < FX_STYLE_SLOTS - 1; ++i) vStyle[i] = uStyle[i];
  int base = 16 * fxIndex(iIdx.x);
  for (int t = 0; t < 6; ++t) vOwn[t] = fxET(base + t);
  for (int s = 0; s < 2; ++s) {
    int o = 16 * fxIndex(vOwn[2][s]);
    vCorner[3 * s] = fxET(o);
    vCorner[3 * s + 1] = fxET(o + 1);
    vCorner[3 * s + 2] = vec4(fxET(o + 2).z, fxET(o + 5).xy, fxET(o + 3).z);
  }
  int u = fxIndex(iIdx.y);
  vUnitRec = texelFetch(uUnitTex, ivec2(u & 255, u >> 8), 0);
#if FX_NEIGHBOURS > 0
  vNbrIdx = fxET(base + 8);
  for (int n = 0; n < FX_NEIGHBOURS; ++n) {
    int j = 16 * fxIndex(vNbrIdx[n]);
    vNbr[n] = fxET(j);
#if FX_ARCS
    vNbrArc[n] = fxET(j + 4);
#endif
  }
#endif
}
#endif

// The depth (px) to which the lines part makes the glow under its lines, the deepest drawn
// line's inner edge plus 2 px (the lines' own reach inside), computed as line.frag's
// fxLinesGlowDeep does.
float fxLinesGlowDeep() {
  float deepest = 0.0;
  for (int i = 0; i < 3; ++i)
    if (uStyle[FX_S_TH][i] > 0.01) deepest = max(deepest, uStyle[FX_S_TH][i] + uStyle[FX_S_DI][i]);
  return deepest + 2.0;
}

// The depths (px, from, to) of the widest band in which line.frag's fxLinesGlowShare is 1
// for every pixel of this primitive, 0.25 px to spare at both ends; from > to for none.
// fitFloor: the least fit depth of the primitive's pixels (edge texel 5 w), below which a
// line that does not fit has its whole band and 1 px more blocked.
vec2 fxGlowGap(float fitFloor) {
  // Depths where the share may be below 1, from the lines' partial coverage.
  vec2 blocked[6];
  int count = 0;
  bool clear = uStyle[FX_S_GLOW].w >= 1.0;
  for (int i = 0; i < 3; ++i) {
    float th = uStyle[FX_S_TH][i];
    if (th <= 0.01) continue;
    float di = uStyle[FX_S_DI][i];
    if (fitFloor < di + th + 2.0) {
      blocked[count++] = vec2(di - 1.75, di + th + 1.75);
    } else if (uStyle[FX_S_DASH_ON][i] > 0.5 || !clear || uStyle[FX_S_COL_O + i].a < 1.0) {
      blocked[count++] = vec2(di - 0.75, di + th + 0.75);
    } else {
      blocked[count++] = vec2(di - 0.75, di + 0.75);
      blocked[count++] = vec2(di + th - 0.75, di + th + 0.75);
    }
  }
  // The widest stretch of [2.25, fxLinesGlowDeep() - 0.25] that no blocked band touches: it
  // starts at 2.25 or at a blocked band's end.
  float end = fxLinesGlowDeep() - 0.25;
  vec2 best = vec2(1.0, 0.0);
  for (int c = -1; c < count; ++c) {
    float from = c < 0 ? 2.25 : blocked[c].y;
    float to = end;
    for (int j = 0; j < count; ++j) {
      if (blocked[j].x < from && blocked[j].y > from) to = -1.0;  // starts inside a band
      if (blocked[j].x >= from) to = min(to, blocked[j].x);
    }
    if (from >= 2.25 && to - from > best.y - best.x) best = vec2(from, to);
  }
  return best + vec2(0.25, -0.25);
}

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
  bool arc = fxET(base + 4).z > 0.0;
  // The part drawn (LinePart): 0 the lines, 1 the glow, 2 the lines with their own glow.
  int part = int(uStyle[FX_S_DASH_ON].w + 0.5);
  vec2 reach = uStyle[FX_S_SCALE].zw;
  // The lines with their glow stop where the lines do (the record carries the glow's reach,
  // which line.frag needs for the glow's window).
  if (part == 2 && reach.y > 0.0)
    reach = vec2(min(reach.x, fxLinesGlowDeep()), min(reach.y, 2.0));
  if (reach.y > 0.0) {
    // The quads were sized for the reaches rounded up to a power of 1.25, so that animating
    // a thickness or the glow size rebuilds them rarely. Nothing is drawn beyond this frame's
    // own reaches: the quad stops there (1.5 px on for anti-aliasing), where the rounded
    // reach would have cut it at a place that jumps as the reach grows.
    outside = min(outside, reach.y + 1.5);
    inside = min(inside, reach.x + 1.5);
    float depthIn = inside - 1.5;
    if (arc) {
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
  int flags = int(iExt.w + 0.5);
  // The quad's corners: 0 (outer edge, at A's end), 1 (outer, B's end), 2 (inner, B's end),
  // 3 (inner, A's end); x along the chord from A, y across it.
  float yOut = -(outside + iIdx.z);
  float yIn = inside + iIdx.z;
  vec2 endsOut = vec2(-before, l + beyond);
  vec2 endsIn = endsOut;
  if ((flags & 3) != 0) {
    // The neighbour at a tapered end owns everything past the corner's bisector (x = y *
    // start trim from A, l - y * end trim from B, y across from the chord): the quad ends
    // 1.5 px beyond it, on a straight line from the outer to the inner edge. Ends that cross
    // at this edge meet halfway, which keeps the quad around every pixel between the two
    // bisectors.
    if ((flags & 1) != 0) {
      endsOut.x = yOut * trims.x - 1.5;
      endsIn.x = yIn * trims.x - 1.5;
    }
    if ((flags & 2) != 0) {
      endsOut.y = l - yOut * trims.y + 1.5;
      endsIn.y = l - yIn * trims.y + 1.5;
    }
    if (endsOut.x > endsOut.y) endsOut = vec2(0.5 * (endsOut.x + endsOut.y));
    if (endsIn.x > endsIn.y) endsIn = vec2(0.5 * (endsIn.x + endsIn.y));
  }
  vec2 q;
  if (part != 1) {
    // The whole quad, a strip of 4: (A end, outer), (B end, outer), (A end, inner), (B end,
    // inner).
    bool inner = (gl_VertexID & 2) != 0;
    vec2 ends = inner ? endsIn : endsOut;
    q = vec2((gl_VertexID & 1) == 0 ? ends.x : ends.y, inner ? yIn : yOut);
  } else {
    // The glow part: a strip of 10 round a gap, corner k of the quad then corner k of the
    // gap, k = 0, 1, 2, 3, 0. The gap spans the depths of fxGlowGap, where the lines part
    // makes all the glow (line.frag, fxLinesGlowShare), and lies along the chord between A
    // and B, where the depth of a pixel this segment owns is its distance across the chord.
    // Its sides run parallel to the quad's, so that every piece of the strip is a trapezoid.
    // Arcs, primitives near another unit that overlaps theirs (edge texel 5 w below 0) and
    // frames without a reach keep the whole quad (a gap that collapses to the quad's middle).
    int k = (gl_VertexID >> 1) & 3;
    vec2 corners[4] = vec2[4](vec2(endsOut.x, yOut), vec2(endsOut.y, yOut), vec2(endsIn.y, yIn),
                              vec2(endsIn.x, yIn));
    q = corners[k];
    if ((gl_VertexID & 1) != 0) {
      vec2 g = fxGlowGap(trims.w);
      float g0 = g.x;
      float g1 = min(g.y, yIn - 0.5);
      // The quad's ends at the gap's two edges (each end is straight from outer to inner).
      float t0 = (g0 - yOut) / max(yIn - yOut, 0.0001);
      float t1 = (g1 - yOut) / max(yIn - yOut, 0.0001);
      vec2 at0 = mix(endsOut, endsIn, t0);
      vec2 at1 = mix(endsOut, endsIn, t1);
      // Shift each end inwards until the gap lies 0.5 px within the quad and between A and B.
      float sa = max(0.5, 0.5 - min(at0.x, at1.x));
      float sb = max(0.5, max(at0.y, at1.y) - (l - 0.5));
      vec2 gap[4] = vec2[4](vec2(at0.x + sa, g0), vec2(at0.y - sb, g0), vec2(at1.y - sb, g1),
                            vec2(at1.x + sa, g1));
      bool hasGap = reach.y > 0.0 && !arc && trims.w >= 0.0 && g1 > g0 &&
                  gap[0].x < gap[1].x && gap[3].x < gap[2].x;
      q = hasGap ? gap[k] : 0.25 * (corners[0] + corners[1] + corners[2] + corners[3]);
    }
  }
  vec2 p = a + d * q.x + n * q.y;
  vP = p;
  vIdx = iIdx.xy;
#ifdef FX_VARIANT
  fxPassRecords();
#endif
  gl_Position = vec4(p / uStyle[FX_S_VIEW].xy * 2.0 - 1.0, 0.0, 1.0);
}
