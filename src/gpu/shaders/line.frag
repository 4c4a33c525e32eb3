// Line program, fragment body. The program builder puts "#version 410 core" and the prelude
// (hsv2rgb among others) in front of this text.
//
// Every fragment of a primitive's quad first decides whether this primitive owns the pixel:
// no other primitive of its unit is nearer (ties: the one whose endless line is farther, then
// the lower index). Only the owner goes on to build the pixel's edge frame FxEdge and colour
// the outer, middle and inner lines. Each pixel near an outline is thus drawn exactly once.
//
// Space: render px, origin at the viewport's lower-left corner, y up. Depth is px from the
// outline into the unit. Pattern numbers count dash periods along a ring.
//
// Textures (RGBA32F unless noted, read with texelFetch only; index i at (i & 255, i >> 8) in
// the 256-wide ones, at (i & 2047, i >> 11) in the 2048-wide ones):
//   uEdgeTex  unit 0  256 x 1024  EdgeRecord, 16 texels per primitive:
//                       0: A.x A.y B.x B.y                 1: s0 length count@A count-on-prim
//                       2: prev next flags neighbours      3: ringLength ringPeriods side sides
//                       4: centre.x centre.y radius turn   5: startTrim endTrim fit unitFit
//                       6, 7: a straight side's start and end at a rounded corner, a convex
//                          one as a line deeper than its radius sees it (sharp): the side
//                          across (-1: none), the corner's middle pattern number, the sharp
//                          trim, the radius (negated: a concave corner, never sharp inside);
//                          an arc piece: the side across its corner in 6.x (convex) or 7.x
//                       8..15: neighbour indices, nearest first, -1 for empty slots; a
//                          quarter added marks a neighbour facing across the unit
//                     fit: px of depth where the primitive's own line vanishes between its
//                          corners (scene/band_fit.h)
//                     unitFit: px, the deepest a band fits anywhere in the primitive's unit
//                     flags: 1 convex at A, 2 convex at B, 4 smooth at A, 8 smooth at B;
//                          arc pieces: 16 continues a straight side, 32 that side is next
//   uUnitTex  unit 1  256 x 16    UnitValues, one texel per unit (x = level)
//   uGridTex  unit 5  256 x 32    GridRecord, texels 2u and 2u+1 of unit u: origin.x origin.y
//                                 1/cell cols | rows firstCell 0 0; 1/cell = 0: no grid
//   uCellTex  unit 6  2048 x n    RG32F: first list entry, entry count
//   uListTex  unit 7  2048 x n    R32F: primitive indices
// Uniforms:
//   uStyle  vec4[FX_STYLE_SLOTS]  the line style record, packed by the effect (packLineStyle);
//           slot FX_S_<name> (the numbers are put in front of this text):
//     VIEW    viewport size (px); window position of the viewport origin (window px)
//     SCALE   render px per window px (x, y); the frame's inside and outside reach (px;
//             0: no limit)
//     TH      thickness of the outer, middle, inner line (px); corner join (0 miter, 1 round)
//     DI      depth of each line's outer edge (px); chase width (fraction of the ring)
//     COL_O, COL_M, COL_I  line colours, straight RGBA
//     DASH    dash fraction of a period, dash phase (periods), shape (FX_DASH_* numbers),
//             direction (+1 with the outline, -1 against it)
//     GLOW    glow amount, glow sigma (px), brightness, overall opacity
//     FX      colour effect (FX_COLORFX_* numbers), its phase, chase amount, chase position
//             (fraction of the ring)
//     DASH_ON 1 where the outer, middle, inner line is dashed; the part drawn (1 the glow, 0
//             the lines; general program only)
// Output: oCol, premultiplied, for blending with (1, 1 - source alpha). A frame draws the
// glow part first (light: alpha 0, so every unit's glow adds onto every other's and the
// order of units does not matter), then the lines part over it.
//
// Indices and counts travel as floats; int(x + 0.5) reads them back.
//
// Specialised builds: the effect may put #defines in front of this text to leave out code
// that a frame never runs (llvmpipe slows every fragment for code that is merely present).
// Each switch fixes what the matching uniform would decide, so a specialised program draws
// the same bits as the general one for the uniforms it is chosen for. Without FX_VARIANT
// every path is in and the uniforms decide:
//   FX_GRID        1: some unit has a grid (uGridTex is read); 0: none has
//   FX_ARCS        1: some primitive is a corner arc; 0: all are straight (then no end is
//                  smooth either)
//   FX_DRAWN       bit i set: line i (0 outer, 1 middle, 2 inner) is thicker than 0.01 px
//   FX_DASHED      bit i set: line i is dashed (DASH_ON[i] > 0.5)
//   FX_NEIGHBOURS  0..12: no primitive has more neighbours than that; the vertex stage passes
//                  their records and the comparisons are written out without a loop.
//                  -1: the loop over the neighbour list
//   FX_ARC_NEIGHBOURS  of those slots, the last ones hold corner arcs and the others straight
//                  segments (the scene lays each list out so: edge texels 13 to 15), and
//                  each compares its own kind only. -1: every slot may hold either kind and
//                  compares by both rules.
//                  0 without arcs.
//   FX_ARC_SIDES   1: some convex corner arc may have no line at a dashed line's depth (it is
//                  deeper than the arc's radius): arc pieces take the side they continue as
//                  second side for such lines' dashes; 0: no arc lacks a dashed line
//   FX_CORNER_GLOW 1: the glow part, and some dashed line is shallower than some convex
//                  rounded corner's radius, or deeper than minus some concave one's: the
//                  pixels of such a corner take the light of its four primitives' dashes
//                  (fxCornerDashGlow); 0: no corner carries a dashed line
//   FX_ACROSS_GLOW 1: the glow part, and some dashed line's glow may reach a pixel from the
//                  straight side facing its owner across the unit (fxAcrossDashGlow); 0: no
//                  such side is near enough to any pixel whose unit has the line
//   FX_FAR_GLOW    1: the glow part, and some dashed line's glow may reach a pixel from the
//                  side beyond the far end of its straight owner (fxDashGlow); 0: none may
//   FX_SHARP_CORNERS 1: some straight side drawn ends at a sharp corner, whose pixels take
//                  the neighbour side's frame (fxCornerFrame); 0 (only with arcs): every
//                  straight side drawn ends at corner arcs at both ends
// A specialised build also reads some of the primitive's own records and its corner
// neighbours' from flat inputs that the vertex stage fills (see line.vert; FX_PASS_* say
// which), and fetches the rest at the same index as the general program does.
//   FX_DASH_SHAPE  the dash shape of DASH.z (an FX_DASH_* number); -1: no line is dashed
//   FX_COLOR_FX    the colour effect of FX.x (an FX_COLORFX_* number)
//   FX_CHASE       1: FX.z > 0; 0: no chase light
//   FX_GLOW        1: this draw is the glow part (the light of every line, alpha 0); 0: the
//                  lines part (the lines without their glow). The general program (-1) makes
//                  both and outputs the part that DASH_ON.w names (1 glow, 0 lines).
// llvmpipe runs most of the program for every fragment, branches that no fragment of a block
// takes included (measured for one such branch; docs/shading.md), except after a discard of
// every fragment of a block: a path left out is the only path sure to cost nothing.
#ifndef FX_VARIANT
#define FX_GRID 1
#define FX_ARCS 1
#define FX_DRAWN (-1)       // read from TH
#define FX_DASHED (-1)      // read from DASH_ON
#define FX_NEIGHBOURS (-1)  // any count, looped over
#define FX_ARC_NEIGHBOURS 0
#define FX_DASH_SHAPE (-2)  // any shape, read from DASH.z
#define FX_COLOR_FX (-1)    // any effect, read from FX.x
#define FX_CHASE 1
#define FX_GLOW (-1)     // the part read from DASH_ON.w
#define FX_ARC_SIDES 1
#define FX_CORNER_GLOW 1
#define FX_ACROSS_GLOW 1
#define FX_FAR_GLOW 1
#define FX_SHARP_CORNERS 1
#endif
#ifndef FX_NEIGHBOUR_REST
#define FX_NEIGHBOUR_REST 0  // 1: list entries past the FX_NEIGHBOURS written out are looped
#endif
#ifndef FX_PASS_OWN
#define FX_PASS_OWN 0       // bit t: the primitive's texel t arrives as vOwn<t>
#define FX_PASS_CORNER_X 0  // 1: the corner neighbours' flags and trims arrive as vCornerX
#define FX_PASS_CORNER 0    // 1: the corner neighbours' texels 0 and 1 arrive as vCorner
#define FX_PASS_STYLE 0     // 1: the style record arrives as vStyle
#define FX_PASS_UNIT 0      // 1: the unit's values arrive as vUnitRec
#endif

uniform sampler2D uEdgeTex;
uniform sampler2D uUnitTex;
uniform sampler2D uGridTex;
uniform sampler2D uCellTex;
uniform sampler2D uListTex;
uniform vec4 uStyle[FX_STYLE_SLOTS];

#if FX_PASS_STYLE
// The vertex stage hands the style record on as flat values (see line.vert): llvmpipe reads a
// uniform in a fragment program with a bounds-checked load per lane, a flat input once. It
// takes 40 interface components, so a context with GL 4.1's 64 reads the uniform.
flat in vec4 vStyle[FX_STYLE_SLOTS - 1];
#define FX_STYLE(slot) vStyle[slot]
#else
#define FX_STYLE(slot) uStyle[slot]
#endif

// Whether an option value read as a float is element e: option numbers travel as floats and
// are compared with half-way bounds. The last colour effect also takes every value above it.
bool fxIs(float value, int e) { return value > float(e) - 0.5 && value < float(e) + 0.5; }

// The fields of the style record.
vec2 fxView() { return FX_STYLE(FX_S_VIEW).xy; }
vec2 fxFragOrigin() { return FX_STYLE(FX_S_VIEW).zw; }
vec2 fxFragScale() { return FX_STYLE(FX_S_SCALE).xy; }
vec2 fxReach() { return FX_STYLE(FX_S_SCALE).zw; }
vec3 fxThickness() { return FX_STYLE(FX_S_TH).xyz; }
bool fxRoundJoin() { return fxIs(FX_STYLE(FX_S_TH).w, FX_JOIN_ROUND); }
vec3 fxDepth() { return FX_STYLE(FX_S_DI).xyz; }
float fxChaseWidth() { return FX_STYLE(FX_S_DI).w; }
vec4 fxColour(int i) {
  return i == 0 ? FX_STYLE(FX_S_COL_O) : (i == 1 ? FX_STYLE(FX_S_COL_M) : FX_STYLE(FX_S_COL_I));
}
vec4 fxDash() { return FX_STYLE(FX_S_DASH); }
vec4 fxGlow() { return FX_STYLE(FX_S_GLOW); }
vec4 fxEffect() { return FX_STYLE(FX_S_FX); }
vec3 fxDashOn() { return uStyle[FX_S_DASH_ON].xyz; }
bool fxGlowPart() { return uStyle[FX_S_DASH_ON].w > 0.5; }

in vec2 vP;
flat in vec2 vIdx;

#ifdef FX_VARIANT
#if (FX_PASS_OWN & 1) != 0
flat in vec4 vOwn0;
#endif
#if (FX_PASS_OWN & 2) != 0
flat in vec4 vOwn1;
#endif
#if (FX_PASS_OWN & 4) != 0
flat in vec4 vOwn2;
#endif
#if (FX_PASS_OWN & 8) != 0
flat in vec4 vOwn3;
#endif
#if (FX_PASS_OWN & 16) != 0
flat in vec4 vOwn4;
#endif
#if (FX_PASS_OWN & 32) != 0
flat in vec4 vOwn5;
#endif
#if FX_PASS_CORNER_X
flat in vec4 vCornerX[2];
#endif
#if FX_PASS_CORNER
flat in vec4 vCorner[4];
#endif
#if FX_PASS_UNIT
flat in vec4 vUnitRec;
#endif
#if FX_NEIGHBOURS > 0
flat in vec4 vNbrIdx[(FX_NEIGHBOURS + 3) / 4];
flat in vec4 vNbr[FX_NEIGHBOURS];
#if FX_ARCS && FX_ARC_NEIGHBOURS > 0
flat in vec4 vNbrArc[FX_ARC_NEIGHBOURS];
#elif FX_ARCS && FX_ARC_NEIGHBOURS < 0
flat in vec4 vNbrArc[FX_NEIGHBOURS];
#endif
#endif
#endif

// The pixel's place relative to the outline, seen from the primitive that owns it.
struct FxEdge {
  float d;       // signed distance to the outline, px, positive inside
  float s;       // px along the ring
  float k;       // pattern periods along the ring
  float L;       // ring length, px
  float N;       // periods in the ring, at least 0.001
  float side;    // side that owns the pixel
  float sides;   // sides of the ring
  float unit;    // unit index
  vec4 uv;       // the unit's UnitValues texel
  float corner;  // px to the nearer end of the owning segment; 0 on arcs
  vec4 kp;       // owning side: pattern number at its start, periods on it, px along, length
  vec3 kc;       // per px of depth: start trim, end trim, arc shortening (turn x sweep)
  float d1;      // signed distance to the owning side's endless line (arc: to its circle)
  bool has2;     // a second straight side meets at the nearer corner; on an arc piece: the
                 // straight side it continues, which draws its lines where the arc has none
  bool cvx;      // that corner is convex
  float d2;      // signed distance to the second side's line
  vec4 kp2;      // pattern parameters of the second side
  vec3 kc2;      // trims of the second side
  vec2 rng;      // pattern numbers whose dashes belong to the owning side
  vec2 rng2;     // the same for the second side
  float fit;     // px: the deepest a line band may reach here and still be whole
  float unitFit; // px: the deepest a line band fits anywhere in the unit
  // Convex rounded corners as a line deeper than their radius sees them, sharp (texels 6 and
  // 7 of a straight side; see fxDeepen): of the owning side (on an arc piece, of the side it
  // continues) and of the second side, with the ring periods added to their pattern numbers
  // where they are seen across the ring's start.
  vec4 own6;
  vec4 own7;
  float ownShift;
  vec4 sec6;
  vec4 sec7;
  float secShift;
  // Where fxLoadDeep fetches them, once the fragment is past the discards: the primitives
  // whose texels 6 and 7 are own6/7 and sec6/7 (-1: none), the side across (-2: an arc
  // piece's, in its texel 6; -3: a side's at its nearer end, in own6 or own7; -1: none) and
  // whether it lies after this primitive along the ring; the ring's length and periods.
  int ownIdx;
  int secIdx;
  int bIdx;
  bool bAfter;
  vec2 ring;
  // The straight side across the convex rounded corner nearest the pixel (at the nearer end
  // of a side; the other side of an arc piece's corner), whose dashes a line deeper than the
  // corner's radius rB (px) meets at the corner's sharp point.
  bool nearB;    // a straight side: the pixel is nearer its end b than its end a
  bool hasB;
  float rB;
  vec4 kpB;
  vec3 kcB;
  vec2 rngB;
  float dB;
  vec4 b6;
  vec4 b7;
  float bShift;
};

int fxRound(float x) { return int(x + 0.5); }

vec4 fxET(int i) { return texelFetch(uEdgeTex, ivec2(i & 255, i >> 8), 0); }

// Texel t (a constant) of the primitive whose records start at texel base: from the flat
// input when the vertex stage passes it, else fetched.
vec4 fxOwnTexel(int base, int t) {
#if (FX_PASS_OWN & 1) != 0
  if (t == 0) return vOwn0;
#endif
#if (FX_PASS_OWN & 2) != 0
  if (t == 1) return vOwn1;
#endif
#if (FX_PASS_OWN & 4) != 0
  if (t == 2) return vOwn2;
#endif
#if (FX_PASS_OWN & 8) != 0
  if (t == 3) return vOwn3;
#endif
#if (FX_PASS_OWN & 16) != 0
  if (t == 4) return vOwn4;
#endif
#if (FX_PASS_OWN & 32) != 0
  if (t == 5) return vOwn5;
#endif
  return fxET(base + t);
}
#define FX_OWN(t) fxOwnTexel(base, t)

vec4 fxUnit(float u) {
  int i = int(u + 0.5);
  return texelFetch(uUnitTex, ivec2(i & 255, i >> 8), 0);
}

vec2 fxFragPx() { return (gl_FragCoord.xy - fxFragOrigin()) * fxFragScale(); }

float fxCross(vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; }

// ---- Ownership: distances that every primitive computes bit for bit alike ----

// Squared distance from p to a primitive: o = texel 0 (A, B), oc = texel 4 (arc data).
// Pairs with primitiveDistance (scene/owner_grid.cpp), the same rule on the CPU, by which the
// grid's cells list every primitive that may own a pixel of them.
// The straight segment's rule (fxD2Seg) and the arc's (fxD2Arc) are apart so that a
// comparison with a neighbour of known kind runs one of them.
float fxD2Arc(vec2 p, vec4 o, vec4 oc) {
  precise float r;
  precise vec2 v = p - oc.xy;
  precise vec2 ca = o.xy - oc.xy;
  precise vec2 cb = o.zw - oc.xy;
  precise float w1 = oc.w * (ca.x * v.y - ca.y * v.x);
  precise float w2 = oc.w * (v.x * cb.y - v.y * cb.x);
  if (w1 >= 0.0 && w2 >= 0.0) {
    precise float dr = length(v) - oc.z;
    r = dr * dr;
  } else {
    precise vec2 pa = p - o.xy;
    precise vec2 pb = p - o.zw;
    r = min(dot(pa, pa), dot(pb, pb));
  }
  return r;
}

float fxD2Seg(vec2 p, vec4 o) {
  precise float r;
  {
    precise vec2 ab = o.zw - o.xy;
    precise float l2 = max(dot(ab, ab), 1e-8);
    precise vec2 pa = p - o.xy;
    precise vec2 pb = p - o.zw;
    precise float t = dot(pa, ab) / l2;
    precise float da = dot(pa, pa);
    precise float db = dot(pb, pb);
    if (t <= 0.0) {
      r = da;
    } else if (t >= 1.0) {
      r = db;
    } else {
      // Never more than the end distances: rounding must not hand a pixel on this side's
      // own normal to the neighbour at the shared vertex.
      precise vec2 q = pa - ab * t;
      r = min(dot(q, q), min(da, db));
    }
  }
  return r;
}

float fxD2(vec2 p, vec4 o, vec4 oc) {
#if FX_ARCS
  if (oc.z > 0.0) return fxD2Arc(p, o, oc);
#endif
  return fxD2Seg(p, o);
}

// Distance from p to the endless line of a primitive with texels o (0) and oc (4), or to the
// circle of an arc.
float fxLineArc(vec2 p, vec4 oc) {
  precise vec2 v = p - oc.xy;
  precise float r = abs(length(v) - oc.z);
  return r;
}

float fxLineSeg(vec2 p, vec4 o) {
  precise vec2 ab = o.zw - o.xy;
  precise vec2 ap = p - o.xy;
  precise float c = ab.x * ap.y - ab.y * ap.x;
  precise float r = abs(c) / sqrt(max(dot(ab, ab), 1e-12));
  return r;
}

float fxLineOf(vec2 p, vec4 o, vec4 oc) {
#if FX_ARCS
  if (oc.z > 0.0) return fxLineArc(p, oc);
#endif
  return fxLineSeg(p, o);
}

// Distance from p to the endless line of primitive k, or to the circle of an arc.
float fxLine(vec2 p, int k) { return fxLineOf(p, fxET(16 * k), fxET(16 * k + 4)); }

// Tie-break at equal distance: the farther endless line wins (a corner wedge splits along its
// bisector), then the lower index.
bool fxLoses(vec2 p, int me, int j) {
  precise float lm = fxLine(p, me);
  precise float lj = fxLine(p, j);
  return lj > lm || (lj == lm && j < me);
}

// Whether a neighbour slot's value marks a neighbour facing across the unit (a quarter added).
bool fxAcross(float slot) { return fract(slot) > 0.1875; }

// Whether a neighbour slot's value marks arc pieces j and j + 1 that continue each other on
// one circle (an eighth added): one rival, the arc from j's start to j + 1's end
// (scene/neighbour_lists.h, pairArcPieces).
bool fxPaired(float slot) { return fract(slot * 4.0) > 0.25; }

// The nearest listed rival facing across the unit (-1: none) and its squared distance from
// the pixel (px^2), for the dash glow from across (fxAcrossDashGlow); set by fxOwnOrDiscard.
int gAcrossIdx = -1;
float gAcrossD2 = 1e30;

// across: the smallest squared distance so far of a rival facing across; dj: rival j's.
void fxNoteAcross(float dj, int j, inout float across) {
#if FX_ACROSS_GLOW
  if (dj < across) gAcrossIdx = j;
#endif
  across = min(across, dj);
}

// across: the smallest squared distance of a rival facing across so far (slot: its list slot
// value, or a whole number when unknown).
bool fxBeats(vec2 p, int me, float dme, int j, float slot, inout float across) {
  vec4 o = fxET(16 * j);
  if (fxPaired(slot)) o.zw = fxET(16 * j + 16).zw;
  precise float dj = fxD2(p, o, fxET(16 * j + 4));
  if (fxAcross(slot)) fxNoteAcross(dj, j, across);
  return dj < dme || (dj == dme && fxLoses(p, me, j));
}

// The same for a neighbour j whose records are at hand, given its distance dj and its line's
// lj; lm is fxLine of me.
bool fxBeatsBy(int me, float dme, float lm, float slot, float dj, float lj, inout float across) {
  int j = fxRound(slot);
  if (fxAcross(slot)) fxNoteAcross(dj, j, across);
  return dj < dme || (dj == dme && (lj > lm || (lj == lm && j < me)));
}

// ---- Ownership test ----

// Discards the fragment when primitive `me` does not own the pixel p, at the first rival that
// is nearer: llvmpipe leaves the rest of the program out for a block whose fragments are all
// discarded. dme: fxD2 of me; t0, t2, t4: its texels 0, 2 and 4. Pairs with the CPU's owner
// search (scene/owner_grid, scene/neighbour_lists), which lists the rivals. Returns the
// squared distance (px^2) of the nearest listed rival facing across the unit, 1e30 for none.
float fxOwnOrDiscard(vec2 p, int me, int base, float dme, vec4 t0, vec4 t2, vec4 t4) {
  int cnt = fxRound(t2.w);
  float across = 1e30;
#if FX_GRID
  int ui = fxRound(vIdx.y);
  vec4 g0 = texelFetch(uGridTex, ivec2((2 * ui) & 255, (2 * ui) >> 8), 0);
  if (g0.z > 0.0) {
    // Gridded unit: the cell lists every primitive that can own a pixel of it.
    vec4 g1 = texelFetch(uGridTex, ivec2((2 * ui + 1) & 255, (2 * ui + 1) >> 8), 0);
    int nx = fxRound(g0.w);
    int ny = fxRound(g1.x);
    // Clamped in float first: quads may reach past the grid, far pixels must not overflow.
    vec2 cf = clamp(floor((p - g0.xy) * g0.z), vec2(0.0), vec2(float(nx - 1), float(ny - 1)));
    int ci = fxRound(g1.y) + int(cf.y) * nx + int(cf.x);
    vec4 cell = texelFetch(uCellTex, ivec2(ci & 2047, ci >> 11), 0);
    int off = fxRound(cell.x);
    int n = fxRound(cell.y);
    bool listed = false;
    for (int q = 0; q < n; ++q) {
      int li = off + q;
      int j = fxRound(texelFetch(uListTex, ivec2(li & 2047, li >> 11), 0).x);
      if (j == me) {
        listed = true;
        continue;
      }
      if (fxBeats(p, me, dme, j, 0.0, across)) discard;
    }
    if (!listed) discard;
    // The owner alone measures the slice's width here: its list holds the rivals that face
    // it across the unit (the cells list only who may own a pixel).
    for (int q = 0; q < min(cnt, 32); ++q) {
      int j = fxRound(fxET(base + 8 + (q >> 2))[q & 3]);
      precise float dj = fxD2(p, fxET(16 * j), fxET(16 * j + 4));
      fxNoteAcross(dj, j, across);
    }
  } else
#endif
  {
#if FX_NEIGHBOURS >= 0
    // At most FX_NEIGHBOURS neighbours, their records at hand: written out, no loop. Slot n
    // holds its list slot (-1: empty) and its texel 0 (a pair of arc pieces: the one arc's
    // chord), an arc slot its texel 4 as well.
    precise float lm = fxLineOf(p, t0, t4);
#define FX_NBR_SLOT(n) vNbrIdx[n / 4][n % 4]
#define FX_NBR_SEG(n) \
  fxBeatsBy(me, dme, lm, FX_NBR_SLOT(n), fxD2Seg(p, vNbr[n]), fxLineSeg(p, vNbr[n]), across)
#if FX_ARCS && FX_ARC_NEIGHBOURS > 0
#define FX_NBR_ARC_REC(n) vNbrArc[max(n - (FX_NEIGHBOURS - FX_ARC_NEIGHBOURS), 0)]
#define FX_NBR_ARC(n)                                                                       \
  fxBeatsBy(me, dme, lm, FX_NBR_SLOT(n), fxD2Arc(p, vNbr[n], FX_NBR_ARC_REC(n)),           \
            fxLineArc(p, FX_NBR_ARC_REC(n)), across)
#else
#define FX_NBR_ARC(n) false
#endif
#if FX_ARCS && FX_ARC_NEIGHBOURS < 0
    // Every slot either kind: both rules, the kind read from the arc texel.
#define FX_NBR_BEATS(n)                                                                  \
  (FX_NBR_SLOT(n) >= 0.0 && fxBeatsBy(me, dme, lm, FX_NBR_SLOT(n),                      \
                                      fxD2(p, vNbr[n], vNbrArc[n]),                      \
                                      fxLineOf(p, vNbr[n], vNbrArc[n]), across))
#else
#define FX_NBR_BEATS(n) \
  (FX_NBR_SLOT(n) >= 0.0 &&  \
   (n < FX_NEIGHBOURS - FX_ARC_NEIGHBOURS ? FX_NBR_SEG(n) : FX_NBR_ARC(n)))
#endif
#if FX_NEIGHBOURS > 0
    if (FX_NBR_BEATS(0)) discard;
#endif
#if FX_NEIGHBOURS > 1
    if (FX_NBR_BEATS(1)) discard;
#endif
#if FX_NEIGHBOURS > 2
    if (FX_NBR_BEATS(2)) discard;
#endif
#if FX_NEIGHBOURS > 3
    if (FX_NBR_BEATS(3)) discard;
#endif
#if FX_NEIGHBOURS > 4
    if (FX_NBR_BEATS(4)) discard;
#endif
#if FX_NEIGHBOURS > 5
    if (FX_NBR_BEATS(5)) discard;
#endif
#if FX_NEIGHBOURS > 6
    if (FX_NBR_BEATS(6)) discard;
#endif
#if FX_NEIGHBOURS > 7
    if (FX_NBR_BEATS(7)) discard;
#endif
#if FX_NEIGHBOURS > 8
    if (FX_NBR_BEATS(8)) discard;
#endif
#if FX_NEIGHBOURS > 9
    if (FX_NBR_BEATS(9)) discard;
#endif
#if FX_NEIGHBOURS > 10
    if (FX_NBR_BEATS(10)) discard;
#endif
#if FX_NEIGHBOURS > 11
    if (FX_NBR_BEATS(11)) discard;
#endif
#if FX_NEIGHBOUR_REST
    // A longer list: its entries past the written-out slots, looped over.
    for (int q = FX_NEIGHBOURS; q < min(cnt, 32); ++q) {
      vec4 t = fxET(base + 8 + (q >> 2));
      int j = fxRound(t[q & 3]);
      if (fxBeats(p, me, dme, j, t[q & 3], across)) discard;
    }
#endif
#else
    // Neighbour list, nearest first: a non-owner usually stops after one or two.
    int m = min(cnt, 32);
    for (int q = 0; q < m; ++q) {
      vec4 t = fxET(base + 8 + (q >> 2));
      int j = fxRound(t[q & 3]);
      if (fxBeats(p, me, dme, j, t[q & 3], across)) discard;
    }
#endif
  }
  return across;
}

// ---- Edge frame ----

// The owner's own part of the frame, before corners: e.d, e.d1, e.kp, e.kc, e.rng as this
// primitive alone sees the pixel; the second side empty.
void fxFrameStart(inout FxEdge e, vec4 t1) {
  e.kp = vec4(t1.z, t1.w, 0.0, t1.y);
  e.kc = vec3(0.0);
  e.has2 = false;
  e.cvx = true;
  e.d2 = 0.0;
  e.kp2 = vec4(0.0);
  e.kc2 = vec3(0.0);
  e.rng2 = vec2(0.0);
  e.rng = vec2(-1e9, 1e9);
  e.own6 = vec4(-1.0, 0.0, 0.0, 0.0);
  e.own7 = e.own6;
  e.ownShift = 0.0;
  e.sec6 = e.own6;
  e.sec7 = e.own6;
  e.secShift = 0.0;
  e.nearB = false;
  e.hasB = false;
  e.rB = 0.0;
  e.kpB = vec4(0.0);
  e.kcB = vec3(0.0);
  e.rngB = vec2(0.0);
  e.dB = 0.0;
  e.b6 = e.own6;
  e.b7 = e.own6;
  e.bShift = 0.0;
  e.ownIdx = -1;
  e.secIdx = -1;
  e.bIdx = -1;
  e.bAfter = false;
  e.ring = vec2(0.0);
}

#if FX_ARCS
// A corner arc piece (texels t0, t1, t4): depth from its circle, place along it, and how it
// shortens with depth.
void fxArcFrame(inout FxEdge e, vec2 p, vec4 t0, vec4 t1, vec4 t4) {
  vec2 a = t0.xy;
  vec2 b = t0.zw;
  float d;
  float r = t4.z;
  vec2 c = t4.xy;
  float w = t4.w;
  vec2 v = p - c;
  float lv = max(length(v), 0.0001);
  float sweep = max(t1.y / r, 0.0001);
  float th;
  if (w * fxCross(a - c, v) >= 0.0 && w * fxCross(v, b - c) >= 0.0) {
    th = acos(clamp(dot(a - c, v) / (r * lv), -1.0, 1.0));
    d = w * (r - lv);
  } else {
    vec2 pa = p - a;
    vec2 pb = p - b;
    float da = dot(pa, pa);
    float db = dot(pb, pb);
    th = da < db ? 0.0 : sweep;
    d = sqrt(min(da, db)) * (w * (r - lv) >= 0.0 ? 1.0 : -1.0);
  }
  e.kp.z = clamp(th, 0.0, sweep) * r;
  // An arc inside a convex corner gets shorter with depth.
  e.kc.z = w * sweep;
  e.d = d;
  e.d1 = d;
}
#endif

// A straight side as its own pixels see the pixel p: pattern parameters and trims as in FxEdge
// (kp, kc), start along the ring (px), the pattern numbers whose dashes are its own (rng),
// signed distance to its endless line (d), side index.
struct FxSide {
  vec4 kp;
  vec3 kc;
  float s0;
  vec2 rng;
  float d;
  float side;
  int idx;      // its index
  float shift;  // periods added to its pattern numbers: it lies across the ring's start
};

// The flags of a straight side between two corner arcs, as fxSideFrom reads them (smooth at
// its start and at its end: kSmoothStart | kSmoothEnd, scene/primitives.h).
#define FX_SMOOTH_ENDS 12

// Side o seen from primitive me (o after me along the ring when after), from its texels 0
// and 1 and ox: flags, start trim, end trim, side index.
FxSide fxSideFrom(vec2 p, int o, int me, bool after, vec4 t3, vec4 o0, vec4 o1, vec4 ox) {
  vec2 odir = (o0.zw - o0.xy) / o1.y;
  vec2 onrm = vec2(-odir.y, odir.x);
  FxSide n;
  n.d = dot(p - o0.xy, onrm);
  n.kp = vec4(o1.z, o1.w, dot(p - o0.xy, odir), o1.y);
  n.kc = vec3(ox.y, ox.z, 0.0);
  n.s0 = o1.x;
  n.shift = 0.0;
  // Across the ring's start the neighbour's position runs on by one ring.
  if (after && o < me) {
    n.s0 += t3.x;
    n.kp.x += t3.y;
    n.shift = t3.y;
  }
  if (!after && o > me) {
    n.s0 -= t3.x;
    n.kp.x -= t3.y;
    n.shift = -t3.y;
  }
  int oflags = fxRound(ox.x);
  n.rng = vec2((oflags & 4) == 0 ? n.kp.x : -1e9, (oflags & 8) == 0 ? n.kp.x + n.kp.y : 1e9);
  n.side = ox.w;
  n.idx = o;
  return n;
}

// The primitive before this one (atEnd false) or after it, a straight side: from the flat
// inputs when the vertex stage passes its records, else fetched.
FxSide fxCornerNeighbour(vec2 p, int me, bool atEnd, vec4 t2, vec4 t3) {
  int o = fxRound(atEnd ? t2.y : t2.x);
  int ob = 16 * o;
#if FX_PASS_CORNER
  vec4 o0 = atEnd ? vCorner[2] : vCorner[0];
  vec4 o1 = atEnd ? vCorner[3] : vCorner[1];
#else
  vec4 o0 = fxET(ob);
  vec4 o1 = fxET(ob + 1);
#endif
#if FX_PASS_CORNER_X
  vec4 ox = atEnd ? vCornerX[1] : vCornerX[0];
#elif !FX_SHARP_CORNERS
  // Every side here ends at corner arcs: both ends smooth, no trims.
  vec4 ox = vec4(float(FX_SMOOTH_ENDS), 0.0, 0.0, fxET(ob + 3).z);
#else
  vec4 ox = vec4(fxET(ob + 2).z, fxET(ob + 5).xy, fxET(ob + 3).z);
#endif
  // ox: the neighbour's flags, start trim, end trim, side index
  return fxSideFrom(p, o, me, atEnd, t3, o0, o1, ox);
}

#if FX_ARCS && (FX_ARC_SIDES || FX_CORNER_GLOW)
// Texels 6 and 7 of the frame's own side and of its second side (their convex rounded
// corners, sharp for a line deeper than their radius), for fragments past the discards.
void fxLoadSharp(inout FxEdge e) {
#if FX_SHARP_CORNERS
  if (e.ownIdx >= 0) {
    e.own6 = fxET(16 * e.ownIdx + 6);
    e.own7 = fxET(16 * e.ownIdx + 7);
  }
  if (e.secIdx >= 0) {
    e.sec6 = fxET(16 * e.secIdx + 6);
    e.sec7 = fxET(16 * e.secIdx + 7);
  }
#else
  // Where every side ends at corner arcs a side has no second side and an arc piece no own
  // side: one side's texels, fetched once, are the frame's.
  int s = e.ownIdx >= 0 ? e.ownIdx : e.secIdx;
  if (s >= 0) {
    vec4 s6 = fxET(16 * s + 6);
    vec4 s7 = fxET(16 * s + 7);
    if (e.ownIdx >= 0) {
      e.own6 = s6;
      e.own7 = s7;
    } else {
      e.sec6 = s6;
      e.sec7 = s7;
    }
  }
#endif
}
#endif

#if FX_ARCS && FX_ARC_SIDES
// The straight side o across a convex rounded corner (after me along the ring when after),
// fetched, as e's side across, for lines deeper than the corner's radius r (px).
void fxSideAcross(inout FxEdge e, vec2 p, int o, int me, bool after, vec4 t3, float r) {
  int ob = 16 * o;
#if FX_SHARP_CORNERS
  vec4 ox = vec4(fxET(ob + 2).z, fxET(ob + 5).xy, 0.0);
#else
  // A side of these units: both ends smooth, no trims.
  vec4 ox = vec4(float(FX_SMOOTH_ENDS), 0.0, 0.0, 0.0);
#endif
  FxSide b = fxSideFrom(p, o, me, after, t3, fxET(ob), fxET(ob + 1), ox);
  e.b6 = fxET(ob + 6);
  e.b7 = fxET(ob + 7);
  e.hasB = true;
  e.rB = r;
  e.kpB = b.kp;
  e.kcB = b.kc;
  e.rngB = b.rng;
  e.dB = b.d;
  e.bShift = b.shift;
}

// The records of rounded corners seen sharp, for lines deeper than their radius: fetched only
// for fragments past the discards (the lines part leaves every block off the lines before
// this, and llvmpipe then skips the rest of the program for it).
void fxLoadDeep(inout FxEdge e, int me) {
  vec2 p = fxFragPx();
  fxLoadSharp(e);
  vec4 across = vec4(-1.0, 0.0, 0.0, e.rB);
  if (e.bIdx == -2) across.x = fxET(16 * me + 6).x;
  if (e.bIdx == -3) across = e.bAfter ? e.own7 : e.own6;
  // (A concave corner, its radius negated, is never sharp inside the unit.)
  if (across.x >= 0.0 && across.w > 0.0)
    fxSideAcross(e, p, fxRound(across.x), me, e.bAfter, vec4(e.ring, 0.0, 0.0), across.w);
}
#endif

#if FX_ARCS && FX_ARC_SIDES
// The straight side that an arc piece continues, as that side's own pixels see it, as the
// arc's second side. A line deeper than a convex corner's radius has no arc (its offset corner
// is sharp): there the side's dashes and dots reach into the arc's part of the corner, as they
// do on the side's own pixels, instead of stopping where the arc's part begins.
void fxArcSecondSide(inout FxEdge e, vec2 p, int me, int flags, vec4 t2, vec4 t3, vec4 t4) {
  FxSide n = fxCornerNeighbour(p, me, (flags & 32) != 0, t2, t3);
  e.has2 = (flags & 16) != 0;
  e.kp2 = n.kp;
  e.kc2 = n.kc;
  e.d2 = n.d;
  e.rng2 = n.rng;
  e.secIdx = n.idx;
  e.secShift = n.shift;
  // The side across the corner from that one, for the lines deeper than the radius.
  if (e.has2) {
    e.bIdx = -2;
    e.bAfter = (flags & 32) == 0;
    e.rB = t4.z;
    e.ring = t3.xy;
  }
}
#endif

// A sharp corner at the nearer end of a straight side (atEnd: at B): the second side's frame
// goes into e, and beyond the corner the nearer side's line takes the pixel. dl, tt: the
// pixel across and along this side; s0, side: this side's start and index, replaced when
// the neighbour takes the pixel.
void fxCornerFrame(inout FxEdge e, inout float s0, inout float side, vec2 p, int me, bool atEnd,
                   bool beyond, vec2 vtx, float dl, int flags, vec4 t2, vec4 t3) {
  bool convex = (flags & (atEnd ? 2 : 1)) != 0;
  FxSide n = fxCornerNeighbour(p, me, atEnd, t2, t3);
  e.has2 = true;
  e.cvx = convex;
  e.kp2 = n.kp;
  e.kc2 = n.kc;
  e.d2 = n.d;
  e.rng2 = n.rng;
  e.secIdx = n.idx;
  e.secShift = n.shift;
  if (beyond) {
    float dv = length(p - vtx);
    if (fxRoundJoin()) {
      e.d = convex ? -dv : dv;
    } else {
      e.d = convex ? min(dl, n.d) : max(dl, n.d);
      // Outside a convex corner a mitre reaches beyond the vertex by half a line's width over
      // the sine of half the corner's angle: at a spike of a few degrees the outline's own
      // line stuck out several px past the tip. Outside the outline it stops 1 px past the
      // vertex (a mitre limit); at a right angle nothing within the line's edge changes.
      if (convex && e.d < 0.0) e.d = min(e.d, 1.0 - dv);
    }
    if (convex ? (n.d < dl) : (n.d > dl)) {
      // The neighbour's line is the nearer one: this part of the corner is its side's.
      e.kp2 = e.kp;
      e.kc2 = e.kc;
      e.d2 = dl;
      e.rng2 = e.rng;
      e.secIdx = e.ownIdx;
      e.secShift = e.ownShift;
      e.kp = n.kp;
      e.kc = n.kc;
      s0 = n.s0;
      e.d1 = n.d;
      e.rng = n.rng;
      e.ownIdx = n.idx;
      e.ownShift = n.shift;
      side = n.side;
    }
  }
}

// A straight side (texels t0 .. t3): depth from its line, place along it, its trims, and at
// its nearer end the corner it shares with a neighbour (straight or arc).
void fxSegmentFrame(inout FxEdge e, inout float s0, inout float side, vec2 p, int me, int base,
                    vec4 t0, vec4 t1, vec4 t2, vec4 t3, int flags) {
  vec2 a = t0.xy;
  vec2 b = t0.zw;
  float len = t1.y;
  vec2 dir = (b - a) / len;
  vec2 nrm = vec2(-dir.y, dir.x);
  float dl = dot(p - a, nrm);
  float tt = dot(p - a, dir);
  e.d = dl;
  e.d1 = dl;
  e.kp.z = tt;
  vec4 t5 = FX_OWN(5);
  e.kc = vec3(t5.x, t5.y, 0.0);
  if ((flags & 4) == 0) e.rng.x = e.kp.x;
  if ((flags & 8) == 0) e.rng.y = e.kp.x + e.kp.y;
  bool atEnd = tt > len * 0.5;
  e.nearB = atEnd;
  bool beyond = tt < 0.0 || tt > len;
  vec2 vtx = atEnd ? b : a;
  e.ownIdx = me;
#if FX_ARCS
  // A corner arc continues this end (every end, where every side drawn ends at corner arcs)
  // and owns the area beyond it.
  if (FX_SHARP_CORNERS == 0 || (flags & (atEnd ? 8 : 4)) != 0) {
    if (beyond) {
      e.d = (dl >= 0.0 ? 1.0 : -1.0) * length(p - vtx);
      e.d1 = e.d;
      e.kp.z = clamp(tt, 0.0, len);
    }
    // A convex one is sharp for a line deeper than its radius: the side across it.
    e.bIdx = -3;
    e.bAfter = atEnd;
    e.ring = t3.xy;
  } else
#endif
  {
    fxCornerFrame(e, s0, side, p, me, atEnd, beyond, vtx, dl, flags, t2, t3);
  }
}

// Discards the fragment when this primitive does not own the pixel; otherwise fills e, the
// pixel's edge frame as its owner sees it, and returns true.
bool fxEdge(out FxEdge e) {
  int me = fxRound(vIdx.x);
  int base = 16 * me;
  vec4 t2 = FX_OWN(2);
  // From the window position, not the interpolated vP, so every primitive sees the same p.
  vec2 p = fxFragPx();
  vec4 t0 = FX_OWN(0);
  vec4 t4 = FX_OWN(4);
  precise float dme = fxD2(p, t0, t4);
  float across = fxOwnOrDiscard(p, me, base, dme, t0, t2, t4);
  gAcrossD2 = across;

  vec4 t1 = FX_OWN(1);
  vec4 t3 = FX_OWN(3);
  int flags = fxRound(t2.z);
  float side = t3.z;
  float s0 = t1.x;
  fxFrameStart(e, t1);
  bool arc = FX_ARCS != 0 && t4.z > 0.0;
#if FX_ARCS
  if (arc) {
    fxArcFrame(e, p, t0, t1, t4);
#if FX_ARC_SIDES
    fxArcSecondSide(e, p, me, flags, t2, t3, t4);
#endif
  } else
#endif
  {
    fxSegmentFrame(e, s0, side, p, me, base, t0, t1, t2, t3, flags);
  }

  e.corner = arc ? 0.0 : max(min(e.kp.z, e.kp.w - e.kp.z), 0.0);
  e.s = s0 + e.kp.z;
  e.k = e.kp.x + e.kp.y * e.kp.z / e.kp.w;
  e.L = t3.x;
  e.N = max(t3.y, 0.001);
  e.side = side;
  e.sides = t3.w;
  e.unit = vIdx.y;
#if FX_PASS_UNIT
  e.uv = vUnitRec;
#else
  e.uv = fxUnit(vIdx.y);
#endif
  // Where the line at a depth still exists here: not past where this primitive's own line
  // vanishes between its corners, nor past the middle between the outline here and the
  // nearest part of the outline facing across (for parallel sides, half the slice's width).
  e.fit = min(FX_OWN(5).z, 0.5 * (sqrt(dme) + sqrt(across)));
  e.unitFit = FX_OWN(5).w;
  return true;
}

// ---- Pattern and glow ----

// Pattern number at this pixel's place on the line at `depth`: each side keeps its periods
// between the line's two mitre points, and stops at its ends like a stroked path.
float fxKof(vec4 kp, vec3 kc, float depth) {
  return kp.x + kp.y * clamp((kp.z - depth * kc.x) / max(kp.w - depth * (kc.x + kc.y), 0.001),
                             0.0, 1.0);
}

float fxK(FxEdge e, float depth) { return fxKof(e.kp, e.kc, depth); }

// The same, carried on straight beyond the side's ends.
float fxKraw(vec4 kp, vec3 kc, float depth) {
  return kp.x + kp.y * (kp.z - depth * kc.x) / max(kp.w - depth * (kc.x + kc.y), 0.001);
}

// Whether the side's line at `depth` has no length: a side shorter than its two trims there
// (the short side of a thin strip, with a line deeper than half the strip), or a corner arc
// of a convex corner at a depth past its radius, where the offset corner is sharp (its
// circle there would have a negative radius: its dashes came out mirrored through the arc's
// centre, beyond the outline).
bool fxNoLine(vec4 kp, vec3 kc, float depth) {
  return kp.w - depth * (kc.x + kc.y + kc.z) <= 0.001;
}

// Whether the second side's dashes count at `depth`: at a sharp corner always, on an arc piece
// only where the arc has no line.
bool fxSecondDashes(FxEdge e, float depth) {
#if FX_ARCS && FX_ARC_SIDES
  return e.has2 && (e.kc.z == 0.0 || fxNoLine(e.kp, e.kc, depth));
#else
  return e.has2;
#endif
}

#if FX_ARCS && FX_ARC_SIDES
// A straight side's frame (kp, kc, rng as in FxEdge) for a line centred `depth` px deep: at
// an end that is a convex rounded corner (s6 at its start, s7 at its end: the side across,
// the corner's middle pattern number, the sharp corner's trim, the radius) whose arc has no
// line at that depth, the corner is sharp. There the side reaches to the corner's vertex,
// r tan(phi / 2) px beyond its straight part, with the sharp corner's trim, and its pattern
// runs to the corner's middle number, where the side across takes it on: the two sides'
// lines meet at the sharp point with the same number, as at a sharp corner. shift: the
// periods added to the side's numbers where it is seen across the ring's start. Returns
// whether the frame is the sharp one.
bool fxDeepen(inout vec4 kp, inout vec3 kc, inout vec2 rng, vec4 s6, vec4 s7, float shift,
              float depth) {
  vec4 dp = kp;
  vec3 dk = kc;
  vec2 dr = rng;
  if (s6.x >= 0.0 && s6.w > 0.0 && depth >= s6.w) {
    float mid = s6.y + shift;
    float ext = s6.w * s6.z;
    dp.y += dp.x - mid;
    dp.x = mid;
    dp.z += ext;
    dp.w += ext;
    dk.x = s6.z;
    dr.x = mid;
  }
  if (s7.x >= 0.0 && s7.w > 0.0 && depth >= s7.w) {
    float mid = s7.y + shift;
    dp.y = mid - dp.x;
    dp.w += s7.w * s7.z;
    dk.y = s7.z;
    dr.y = mid;
  }
  // Only where the sharp point lies on the side's straight part at that depth: where the
  // side is too short for it (a star's tip between two wide concave arcs, a short side before
  // a spike), the nearest primitive, not the sharp point, ends the side's line, and its own
  // frame stays; it is then no side across for its neighbours either.
  if (fxNoLine(dp, dk, depth)) return false;
  kp = dp;
  kc = dk;
  rng = dr;
  return true;
}
#endif

// The frame that the dashes of a line centred `depth` px deep see: e itself, but where the
// line lies deeper than a convex rounded corner's radius, the sides' frames as they are there
// (fxDeepen), and near such a corner the side across it as second side, as at a sharp
// corner. An arc piece has no line at that depth: its pixels take the side it continues and
// the side across, as the two sides' own pixels beside it do.
FxEdge fxLineEdge(FxEdge e, float depth) {
#if FX_ARCS && FX_ARC_SIDES
  FxEdge el = e;
  bool deepB = e.hasB && depth >= e.rB;
  bool sharp;
  if (e.kc.z != 0.0) {
    if (!deepB) return e;
    el.kp = e.kp2;
    el.kc = e.kc2;
    el.rng = e.rng2;
    el.d1 = e.d2;
    el.has2 = false;
    el.ownShift = e.secShift;
    sharp = fxDeepen(el.kp, el.kc, el.rng, e.sec6, e.sec7, e.secShift, depth);
    if (!sharp) return e;
  } else {
    sharp = fxDeepen(el.kp, el.kc, el.rng, e.own6, e.own7, e.ownShift, depth);
    if (e.has2) fxDeepen(el.kp2, el.kc2, el.rng2, e.sec6, e.sec7, e.secShift, depth);
  }
  // The side across, where both sides are sharp there.
  vec4 kp = e.kpB;
  vec3 kc = e.kcB;
  vec2 rng = e.rngB;
  if (deepB && sharp && fxDeepen(kp, kc, rng, e.b6, e.b7, e.bShift, depth)) {
    el.has2 = true;
    el.cvx = true;
    el.kp2 = kp;
    el.kc2 = kc;
    el.rng2 = rng;
    el.d2 = e.dB;
    el.secShift = e.bShift;
  }
  return el;
#else
  return e;
#endif
}

// Pattern number of this pixel for the shape of a dash on the line at `depth` (phase and h:
// the dash phase and half length, periods). Past its own side's end at a sharp corner (the
// wedge between the two sides' normals at the line's corner point, where fxK stops at the
// corner's number) the pixel stands for a stretch of pattern numbers: from the corner on
// along its own side's line carried straight on, back along the second side's. It is in a
// dash only when the dash holds the whole stretch, so a dash fills the wedge bit by bit as it
// moves round the corner. The number returned is the stretch's end farthest from the nearest
// dash centre. Everywhere else it is fxK.
float fxDashK(FxEdge e, float depth, float phase, float h) {
  // The place along the side's line at `depth` (fraction of the line), as fxKof has it: one
  // division for both numbers.
  float t = (e.kp.z - depth * e.kc.x) / max(e.kp.w - depth * (e.kc.x + e.kc.y), 0.001);
  float k = e.kp.x + e.kp.y * t;
  if (!e.has2 || (k >= e.rng.x && k <= e.rng.y) || fxNoLine(e.kp, e.kc, depth) ||
      fxNoLine(e.kp2, e.kc2, depth))
    return e.kp.x + e.kp.y * clamp(t, 0.0, 1.0);
  float kc = k > e.rng.y ? e.rng.y : e.rng.x;  // the corner's pattern number
  float k2 = fxKraw(e.kp2, e.kc2, depth);
  float lo = min(min(k, k2), kc);
  float hi = max(max(k, k2), kc);
  float m = 0.5 * (lo + hi) + phase;
  float c = floor(m + 0.5);
  float x = m - c;
  x = clamp(x + (x < 0.0 ? -0.5 : 0.5) * (hi - lo), -0.5, 0.5);
  return c + x - phase;
}

// Length of one period on the line at `depth`, px.
float fxPeriodPx(vec4 kp, vec3 kc, float depth) {
  return max(kp.w - depth * (kc.x + kc.y + kc.z), 0.001) / max(kp.y, 0.001);
}

float fxG(float x, float sigma) { return exp(-x * x / max(2.0 * sigma * sigma, 0.0001)); }

// Glow of an unbroken band between depths lo and hi (px): rounded outside a convex corner,
// without a crease inside a concave one.
float fxBandGlow(FxEdge e, float lo, float hi, float sigma) {
  // lo < hi: a pixel lies beyond at most one edge of the band, and the other factor of its
  // side is fxG(0) = 1. One exp per side gives both.
  float g1 = fxG(max(max(lo - e.d1, e.d1 - hi), 0.0), sigma);
  float o1 = e.d1 < lo ? g1 : 1.0;
  float i1 = e.d1 > hi ? g1 : 1.0;
  // An arc's second side is for its dashes only: a band's glow follows the arc.
#if FX_ARCS && FX_ARC_SIDES
  if (!e.has2 || e.kc.z != 0.0) return o1 * i1;
#else
  if (!e.has2) return o1 * i1;
#endif
  float g2 = fxG(max(max(lo - e.d2, e.d2 - hi), 0.0), sigma);
  float o2 = e.d2 < lo ? g2 : 1.0;
  float i2 = e.d2 > hi ? g2 : 1.0;
  // The second side is the one at the nearer corner, and the nearer corner changes at the
  // middle of the side: outside the outline, where only the corner rounds the glow, the
  // second side's part fades out over the middle half of the side (from a quarter of its
  // length to the middle), or a glow wider than the side shows a straight step along the
  // side's middle normal. Near the corners nothing changes. (Inside, the glows of the sides
  // around a small slice overlap and the second side's part is real light.)
  float w = 1.0 - smoothstep(0.5, 1.0, e.corner / max(0.5 * e.kp.w, 0.001));
  o2 = e.cvx ? 1.0 - w * (1.0 - o2) : o2 * w;
  return e.cvx ? (o1 * o2) * (i1 + i2 - i1 * i2) : (o1 + o2 - o1 * o2) * (i1 * i2);
}

// This pixel in px (x along the side, y inwards), seen from the point of the line at `depth`
// that lies dk periods back along the side; exact on straight sides and on corner arcs.
vec2 fxLocal(vec4 kp, vec3 kc, float d, float depth, float dk) {
#if FX_ARCS
  if (kc.z != 0.0) {
    float sweep = abs(kc.z);
    float sg = sign(kc.z);
    float r = kp.w / sweep;
    float lv = r - sg * d;
    float rl = r - sg * depth;
    float an = clamp(dk / max(kp.y, 0.001) * sweep, -3.14159, 3.14159);
    return vec2(lv * sin(an), sg * (rl - lv * cos(an)));
  }
#endif
  return vec2(dk * fxPeriodPx(kp, kc, depth), d - depth);
}

// The same point for the distance of the glow: on a corner arc, in the dash's own unrolled
// frame rather than the tangent frame at its centre. A dash on an arc is drawn bent round
// its circle, and in the tangent frame a dash longer than the arc's radius stood straight out
// past the arc's ends: beyond a rounded corner its ends lit the pixels beside the sides as a
// line a few px outside the outline. Along: the angle from the dash's centre times the
// geometric mean of the two radii (the pixel's and the line's), which is the Euclidean
// distance for small angles whichever side of the line the pixel lies; across: the pixel's
// depth from the line.
vec2 fxGlowLocal(vec4 kp, vec3 kc, float d, float depth, float dk) {
#if FX_ARCS
  if (kc.z != 0.0) {
    float sweep = abs(kc.z);
    float sg = sign(kc.z);
    float r = kp.w / sweep;
    float lv = max(r - sg * d, 0.0);
    float rl = max(r - sg * depth, 0.0);
    float an = clamp(dk / max(kp.y, 0.001) * sweep, -3.14159, 3.14159);
    return vec2(sqrt(lv * rl) * an, d - depth);
  }
#endif
  return vec2(dk * fxPeriodPx(kp, kc, depth), d - depth);
}

// Distance in px from a dash's shape to the point q (x along the line from the dash's
// centre, y across from the line's centre, both px); 0 inside. ht, hl: half thickness and
// half length, px. The shapes are those of dashCov (a dot is a disc of radius hl).
float fxSegDist(vec2 q, vec2 a, vec2 b) {
  vec2 ab = b - a;
  vec2 aq = q - a;
  return length(aq - ab * clamp(dot(aq, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0));
}

float fxDashShapeDist(int shape, vec2 q, float ht, float hl) {
  if (shape == FX_DASH_DOT) return max(length(q) - hl, 0.0);
  if (shape == FX_DASH_ROUND) {
    float r = min(ht, hl);
    return max(length(vec2(max(abs(q.x) - (hl - r), 0.0), q.y)) - r, 0.0);
  }
  if (shape == FX_DASH_ARROW) {
    // Full width at the back (x = -hl along the motion), a point at the front.
    float x = q.x * fxDash().w;
    float y = abs(q.y);
    if (abs(x) <= hl && y <= ht * (0.5 - 0.5 * x / max(hl, 0.001))) return 0.0;
    return min(fxSegDist(vec2(x, y), vec2(-hl, 0.0), vec2(-hl, ht)),
               fxSegDist(vec2(x, y), vec2(-hl, ht), vec2(hl, 0.0)));
  }
  if (shape == FX_DASH_DIAMOND) {
    vec2 a = abs(q);
    if (a.x / max(hl, 0.001) + a.y / max(ht, 0.001) <= 1.0) return 0.0;
    return fxSegDist(a, vec2(hl, 0.0), vec2(0.0, ht));
  }
  if (shape == FX_DASH_DOUBLE) {
    float h2 = max(0.34 * ht, 0.5);
    vec2 a = vec2(abs(q.x) - hl, abs(abs(q.y) - 0.6 * ht) - h2);
    return length(max(a, 0.0));
  }
  if (shape == FX_DASH_SLANT) {
    // |y| <= ht, |x - 0.9 y| <= hl; symmetric through its centre.
    vec2 a = q.x - 0.9 * q.y < 0.0 ? -q : q;
    if (abs(a.y) <= ht && a.x - 0.9 * a.y <= hl) return 0.0;
    return min(fxSegDist(a, vec2(hl - 0.9 * ht, -ht), vec2(hl + 0.9 * ht, ht)),
               min(fxSegDist(a, vec2(-hl + 0.9 * ht, ht), vec2(hl + 0.9 * ht, ht)),
                   fxSegDist(a, vec2(-hl - 0.9 * ht, -ht), vec2(hl - 0.9 * ht, -ht))));
  }
  vec2 a = abs(q) - vec2(hl, ht);
  return length(max(a, 0.0));
}

// Whether a side or arc piece holds no period (kp.y: periods on it). A deepened side's periods
// are the difference of two corner numbers (fxDeepen), which for a side with none can come out
// a rounding error above 0 rather than 0: its dash was then one too long to measure, and lit
// everything beside the side's line, beyond its ends too.
bool fxNoPeriod(vec4 kp) { return kp.y < 0.0001; }

// px along a straight side's line at `depth` beyond the ends of its range (rng: its own ends,
// or open at a smooth end), for a side with no period on it (kp.y 0: a side shorter than
// half a period with "Per Side" fit). Its pattern number is the same all along it, so its
// one dash covers the whole side, and in periods nothing lies beyond its ends: its glow ran
// on along the line's endless extension, a band of full light past both corners.
float fxBeyondEnds(vec4 kp, vec3 kc, vec2 rng, float depth) {
  float t = kp.z - depth * kc.x;
  float len = kp.w - depth * (kc.x + kc.y);
  return max(max(rng.x > -1e8 ? -t : 0.0, rng.y < 1e8 ? t - len : 0.0), 0.0);
}

// Distances in px from this pixel to the nearest dash of one side with an even pattern number
// (x) and with an odd one (y), each measured to the dash's own shape, so that each keeps its
// own colour; 1e5 for none. The two dashes on either side of the pixel are one of each.
// Dashes are 2h periods long (dots: discs of radius hl px), centred where pattern number +
// phase is whole; a dash belongs to the side when it overlaps the side's pattern range rng (a
// dot: when its centre lies in it), and is cut off at the range's ends. Beyond the first or
// the last dash the pair is that dash alone: where the pair moves on by one dash, the one
// left behind is the farther of the two of its parity, so the nearest distances stay
// continuous. A side without a line at `depth` has no dashes there.
vec2 fxDashPairDist(int shape, vec4 kp, vec3 kc, vec2 rng, float d, float depth, float phase,
                    float h, float ht, float hl) {
  if (fxNoLine(kp, kc, depth)) return vec2(1e5);
  // Precise, as kk in fxAddLine: a specialised program must not regroup this arithmetic.
  precise float u = fxKraw(kp, kc, depth) + phase;
  precise float pp = fxPeriodPx(kp, kc, depth);
  float lo = rng.x + phase;
  float hi = rng.y + phase;
  // px beyond the ends of the side's range: the cut through a dash that runs over them (dots
  // keep their whole disc)
  precise float cut = shape == FX_DASH_DOT ? 0.0 : max(max(lo - u, u - hi), 0.0) * pp;
  if (fxNoPeriod(kp) && kc.z == 0.0) cut = fxBeyondEnds(kp, kc, rng, depth);
  // The side's dashes, first to last: those that overlap its range (dots: centred in it).
  float nLo = shape == FX_DASH_DOT ? ceil(lo - 0.0001) : floor(lo - h) + 1.0;
  float nHi = shape == FX_DASH_DOT ? ceil(hi - 0.0001) - 1.0 : ceil(hi + h) - 1.0;
  if (nHi < nLo) return vec2(1e5);
  float fl = floor(u);
  vec2 r = vec2(1e5);
  for (int j = 0; j < 2; ++j) {
    float n = clamp(fl + float(j), nLo, nHi);
    precise vec2 q = fxGlowLocal(kp, kc, d, depth, u - n);
    precise float dj = max(fxDashShapeDist(shape, q, ht, hl), cut);
    if (mod(n, 2.0) > 0.5)
      r.y = min(r.y, dj);
    else
      r.x = min(r.x, dj);
  }
  return r;
}

// px from a side within which a pixel takes the light of that side's dashes on the line
// centred dc px deep (half thickness ht): the line's far edge and five glow sigmas, beyond
// which the light is below a thousandth of a level. The effect's variant choice makes the
// same sum (render/line_program.cpp).
float fxSideReach(float dc, float ht) { return dc + ht + 5.0 * fxGlow().y; }

// A dash's half length on a side's own period at the line centred dc px deep (half
// thickness ht), or a dot's radius, as fxAddLine makes them for the side's own pixels: px.
float fxDashHalf(int shape, vec4 kp, vec3 kc, float dc, float ht) {
  float hl = 0.5 * fxDash().x * fxPeriodPx(kp, kc, dc);
  return shape == FX_DASH_DOT ? min(ht, max(hl, 1.0)) : hl;
}

// The glow of a dashed line at depth dc (half thickness ht, the owner's dash half length hl
// px), per parity of the dashes' pattern numbers (x even, y odd): the nearest dash of each
// parity of the owner and of the sides at its ends.
vec2 fxDashGlow(FxEdge e, int shape, float dc, float ht, float hl, float sigma) {
  float h = 0.5 * fxDash().x;
  // Each side's dashes in its own numbers, without the ring periods added where it is seen
  // across the ring's start: every pixel then sees a side's dashes where that side draws
  // them, with their own parity (a ring without whole periods, "Dash Fit" "Off", put the
  // neighbour's dashes a fraction of a period off, and an odd count swapped their colours).
  vec4 kp = e.kp;
  kp.x -= e.ownShift;
  vec2 r = fxDashPairDist(shape, kp, e.kc, e.rng - e.ownShift, e.d1, dc, fxDash().y, h, ht, hl);
  vec2 g = vec2(fxG(r.x, sigma), fxG(r.y, sigma));
  if (fxSecondDashes(e, dc)) {
    vec4 kp2 = e.kp2;
    kp2.x -= e.secShift;
    vec2 r2 = fxDashPairDist(shape, kp2, e.kc2, e.rng2 - e.secShift, e.d2, dc, fxDash().y, h, ht,
                             fxDashHalf(shape, kp2, e.kc2, dc, ht));
    g = max(g, vec2(fxG(r2.x, sigma), fxG(r2.y, sigma)));
  }
  // The side beyond the far end of a straight owner, where that end is a sharp corner, at
  // full light as the second side: every pixel of a side sees the dashes of both its
  // neighbours, so nothing changes where the nearer corner does (the middle of the side), and
  // a short side's pixels see the dashes beyond its far corner, which light the pixels of
  // the neighbours around it. Its half length from its own period, as its own pixels have it.
#if FX_FAR_GLOW
  int me = fxRound(vIdx.x);
  int base = 16 * me;
  vec4 t2 = FX_OWN(2);
  int flags = fxRound(t2.z);
  bool farAtEnd = !e.nearB;
  if (FX_OWN(4).z == 0.0 && (flags & (farAtEnd ? 8 : 4)) == 0) {
    FxSide n = fxCornerNeighbour(fxFragPx(), me, farAtEnd, t2, FX_OWN(3));
    // Only within the line's reach of that side (its distance from the pixel, squared).
    float beyond = max(max(-n.kp.z, n.kp.z - n.kp.w), 0.0);
    float reach = fxSideReach(dc, ht);
    if (beyond * beyond + n.d * n.d < reach * reach) {
      n.kp.x -= n.shift;
      n.rng -= n.shift;
      vec2 r3 = fxDashPairDist(shape, n.kp, n.kc, n.rng, n.d, dc, fxDash().y, h, ht,
                               fxDashHalf(shape, n.kp, n.kc, dc, ht));
      g = max(g, vec2(fxG(r3.x, sigma), fxG(r3.y, sigma)));
    }
  }
#endif
  return g;
}

#if FX_ARCS && FX_CORNER_GLOW
// ---- The dash glow of a rounded corner ----
//
// A corner is two arc pieces on one circle between two straight sides. Each primitive's
// pixels see its dashes in its own frame, and at a smooth end that frame runs on past the
// end (straight on a side, round the circle on an arc), so a dash near the corner lit the
// side's pixels as a straight dash and the arc's as a round one, and a dash just past a
// tangent point did not light the side's pixels at all: the glow outside the corner stepped
// where the owner changes. For a dashed line that the corner's arc still carries (shallower
// than its radius), every pixel of the corner (its arc pieces and the sides next to it, up
// to the sides' middles) sees the dashes of all four, each primitive's cut at its own ends:
// the same light whichever of them owns the pixel. Deeper lines see the corner sharp
// (fxLineEdge) and keep that frame. A concave corner carries every line inside the unit on
// its arc, and an outer line shallower than its radius; its pixels see the four alike.

// One primitive of the corner as this pixel sees it: pattern parameters and trims as in
// FxEdge (kp, kc), its signed depth (d), its own pattern numbers (rng: open at a smooth end,
// cut where fxCornerCut says), a side's texels 6 and 7 (else none) and the ring periods added
// to its numbers where it is seen across the ring's start (shift).
struct FxView {
  vec4 kp;
  vec3 kc;
  float d;
  vec2 rng;
  vec4 s6;
  vec4 s7;
  float shift;
};

// The corner of this pixel, when it has one (gCornerSlot >= 0): its four primitives first to
// last along the ring (gCorner0 .. gCorner3: side, arc piece, arc piece, side; apart rather
// than an array, which a compiler may keep in memory), the slot of the pixel's owner, and
// the arc's radius (px; negated for a concave corner). Set once per fragment by fxLoadCorner.
FxView gCorner0;
FxView gCorner1;
FxView gCorner2;
FxView gCorner3;
int gCornerSlot = -1;
float gCornerR = 0.0;

// Primitive o seen from pixel p, o after the owner `me` along the ring when after; t3: the
// owner's texel 3 (ring length, ring periods). The corner's kinds are known by their places,
// so each fetches only its own kind's records.
FxView fxViewStart(int o, int me, bool after, vec4 t3, vec4 o1) {
  FxView v;
  v.kp = vec4(o1.z, o1.w, 0.0, o1.y);
  v.kc = vec3(0.0);
  v.s6 = vec4(-1.0, 0.0, 0.0, 0.0);
  v.s7 = v.s6;
  v.shift = 0.0;
  if (after && o < me) v.shift = t3.y;
  if (!after && o > me) v.shift = -t3.y;
  v.kp.x += v.shift;
  return v;
}

// An arc piece: the pixel's angle from its start, signed, so that a pixel beyond either end
// sees the arc's dashes where they are on the circle (fxLocal turns about its centre).
FxView fxArcView(vec2 p, int o, int me, bool after, vec4 t3) {
  int ob = 16 * o;
  vec4 o0 = fxET(ob);
  vec4 o4 = fxET(ob + 4);
  FxView v = fxViewStart(o, me, after, t3, fxET(ob + 1));
  vec2 ca = o0.xy - o4.xy;
  vec2 cv = p - o4.xy;
  float th = atan(o4.w * fxCross(ca, cv), dot(ca, cv));
  v.kp.z = th * o4.z;
  v.kc.z = o4.w * max(v.kp.w / o4.z, 0.0001);
  v.d = o4.w * (o4.z - length(cv));
  v.rng = vec2(v.kp.x, v.kp.x + v.kp.y);
  return v;
}

// A straight side, with its texels 6 and 7 (its rounded ends).
FxView fxSideView(vec2 p, int o, int me, bool after, vec4 t3) {
  int ob = 16 * o;
  vec4 o0 = fxET(ob);
  FxView v = fxViewStart(o, me, after, t3, fxET(ob + 1));
  vec4 o5 = fxET(ob + 5);
  vec2 dir = (o0.zw - o0.xy) / v.kp.w;
  vec2 nrm = vec2(-dir.y, dir.x);
  v.d = dot(p - o0.xy, nrm);
  v.kp.z = dot(p - o0.xy, dir);
  v.kc = vec3(o5.x, o5.y, 0.0);
  int f = fxRound(fxET(ob + 2).z);
  v.rng = vec2((f & 4) == 0 ? v.kp.x : -1e9, (f & 8) == 0 ? v.kp.x + v.kp.y : 1e9);
  v.s6 = fxET(ob + 6);
  v.s7 = fxET(ob + 7);
  return v;
}

// fxDashPairDist for the corner's primitives, with the cut at a range's end measured as a
// distance: a pixel beyond the end sees a dash that runs over it as ending there (the part
// beyond is the next primitive's, seen in that one's frame), so its distance is the
// Euclidean one to the dash's cut end: its distance from the end's line (an arc's: the radius
// through its end), and the dash's distance from its foot on that line. (fxDashPairDist takes
// the larger of the along and the across distance, a square round the cut, and measures an
// arc's along distance on the line's circle: far past a rounded corner both lit the glow.)
vec2 fxCornerPairDist(bool arc, int shape, vec4 kp, vec3 kc, vec2 rng, float d, float depth,
                      float phase, float h, float ht, float hl) {
  if (fxNoLine(kp, kc, depth)) return vec2(1e5);
  float u = fxKraw(kp, kc, depth) + phase;
  float lo = rng.x + phase;
  float hi = rng.y + phase;
  float nLo = shape == FX_DASH_DOT ? ceil(lo - 0.0001) : floor(lo - h) + 1.0;
  float nHi = shape == FX_DASH_DOT ? ceil(hi - 0.0001) - 1.0 : ceil(hi + h) - 1.0;
  if (nHi < nLo) return vec2(1e5);
  // The foot on the end's line (dots keep their whole disc: no cut), its depth, and the
  // pixel's distance from that line, px.
  float uc = shape == FX_DASH_DOT ? u : clamp(u, lo, hi);
  float df = d;
  float pp = fxPeriodPx(kp, kc, depth);
  float over = abs(u - uc) * pp;
  if (!arc && fxNoPeriod(kp)) over = fxBeyondEnds(kp, kc, rng, depth);
  if (arc) {
    float sweep = abs(kc.z);
    float sg = sign(kc.z);
    float r = kp.w / sweep;
    float lv = r - sg * d;
    // The pixel's angle past the piece's ends. A piece with no period on it (kp.y 0: a short
    // piece of a corner that turns little, "Per Side" fit) has one pattern number all along,
    // so in numbers nothing lies past its ends: measured so, its dash went on round the whole
    // circle of its line, a ring of light through the neighbours' pixels and beyond the
    // outline. Its angle from its ends is measured instead (kp.z: px along its circle).
    float an = fxNoPeriod(kp) ? max(max(-kp.z, kp.z - kp.w), 0.0) / r
                           : abs(u - uc) / max(kp.y, 0.001) * sweep;
    an = min(an, 1.5708);
    over = lv * sin(an);
    df = sg * (r - lv * cos(an));
  }
  float fl = floor(u);
  vec2 res = vec2(1e5);
  for (int j = 0; j < 2; ++j) {
    float n = clamp(fl + float(j), nLo, nHi);
    // (arc is a constant at every call: the other kind's arithmetic folds away.) The dash over
    // a piece with no period covers all of it: the pixel stands at its middle along it.
    vec2 q = arc ? fxGlowLocal(kp, kc, df, depth, fxNoPeriod(kp) ? 0.0 : uc - n)
                 : vec2((uc - n) * pp, df - depth);
    float dj = length(vec2(over, fxDashShapeDist(shape, q, ht, hl)));
    if (mod(n, 2.0) > 0.5)
      res.y = min(res.y, dj);
    else
      res.x = min(res.x, dj);
  }
  return res;
}

// Whether the arc of the rounded corner s (a side's texel 6 or 7: the side across, -1 for
// none; its radius in w, negated for a concave corner) carries the line at `depth`: a convex
// arc up to its radius, a concave one from minus its radius on (every line inside the unit).
bool fxCarries(vec4 s, float depth) {
  return s.x >= 0.0 && (s.w > 0.0 ? depth < s.w : s.w < 0.0 && depth > s.w);
}

// A straight side's pattern numbers (rng) cut at its rounded ends (s6 at its start, s7 at its
// end, as in fxDeepen) whose arc carries the line at `depth`: there the corner's arc and the
// side beyond it show the dashes past the end, in their own frames.
vec2 fxCornerCut(vec4 kp, vec2 rng, vec4 s6, vec4 s7, float depth) {
  if (fxCarries(s6, depth)) rng.x = kp.x;
  if (fxCarries(s7, depth)) rng.y = kp.x + kp.y;
  return rng;
}

// The corner of this pixel's owner, once the fragment is past the discards: an arc piece of a
// rounded corner, or a straight side whose nearer end is one.
void fxLoadCorner(FxEdge e, int me) {
  vec2 p = fxFragPx();
  int base = 16 * me;
  vec4 t2 = FX_OWN(2);
  vec4 t3 = FX_OWN(3);
  vec4 t4 = FX_OWN(4);
  int flags = fxRound(t2.z);
  // Indices as floats until known to be primitives: -1 would round to 0.
  vec4 q = vec4(-1.0);
  int slot = -1;
  float r = 0.0;
  if (t4.z > 0.0) {
    // A convex corner's piece keeps the side across in texel 6, a concave one's in texel 7.
    vec4 t6 = fxET(base + (t4.w > 0.0 ? 6 : 7));
    if (t6.x >= 0.0 && (flags & 16) != 0) {
      // The side across the corner is in that texel; the one it continues is beside it.
      slot = (flags & 32) == 0 ? 1 : 2;
      q = slot == 1 ? vec4(t2.x, float(me), t2.y, t6.x) : vec4(t6.x, t2.x, float(me), t2.y);
      r = t4.w > 0.0 ? t4.z : -t4.z;
    }
  } else if ((flags & (e.nearB ? 8 : 4)) != 0) {
    vec4 s = fxET(base + (e.nearB ? 7 : 6));
    if (s.x >= 0.0) {
      // The arc piece beyond the far one is the side across's neighbour.
      vec4 a2 = fxET(16 * fxRound(s.x) + 2);
      slot = e.nearB ? 0 : 3;
      q = e.nearB ? vec4(float(me), t2.y, a2.x, s.x) : vec4(s.x, a2.y, t2.x, float(me));
      r = s.w;
    }
  }
  gCornerSlot = slot;
  gCornerR = r;
  if (slot < 0) return;
  gCorner0 = fxSideView(p, fxRound(q.x), me, slot < 0, t3);
  gCorner1 = fxArcView(p, fxRound(q.y), me, slot < 1, t3);
  gCorner2 = fxArcView(p, fxRound(q.z), me, slot < 2, t3);
  gCorner3 = fxSideView(p, fxRound(q.w), me, slot < 3, t3);
}

// The dash glow per parity (as fxDashGlow) of the line at depth dc from the dashes of the
// pixel's corner: all four primitives at full light on the arc's pixels; on a side's, the
// other three fade out towards the side's middle as a sharp corner's second side does.
// The light per parity of one of them (arc: its kind).
vec2 fxCornerViewGlow(FxView v, bool arc, int shape, float dc, float h, float ht, float hl,
                      float sigma) {
  vec4 kp = v.kp;
  vec3 kc = v.kc;
  vec2 rng = v.rng;
  if (!arc) {
    rng = fxCornerCut(kp, rng, v.s6, v.s7, dc);
#if FX_ARC_SIDES
    // Its far end may be a corner this line sees sharp: the side's frame there, as its own
    // pixels have it. (Without the switch no corner is that deep.)
    fxDeepen(kp, kc, rng, v.s6, v.s7, v.shift, dc);
#endif
  }
  // In the primitive's own numbers (as fxDashGlow).
  kp.x -= v.shift;
  rng -= v.shift;
  // Its dashes' own half length (hl is the owner's).
  vec2 r = fxCornerPairDist(arc, shape, kp, kc, rng, v.d, dc, fxDash().y, h, ht,
                            fxDashHalf(shape, kp, kc, dc, ht));
  return vec2(fxG(r.x, sigma), fxG(r.y, sigma));
}

vec2 fxCornerDashGlow(FxEdge e, int shape, float dc, float ht, float hl, float sigma) {
  float h = 0.5 * fxDash().x;
  bool onSide = gCornerSlot == 0 || gCornerSlot == 3;
  float w = onSide ? 1.0 - smoothstep(0.5, 1.0, e.corner / max(0.5 * e.kp.w, 0.001)) : 1.0;
  // A loop, not written out: each of the four would be another copy of the dash search
  // (every shape's, in the general program), and the compile grows with them.
  vec2 g = vec2(0.0);
  for (int k = 0; k < 4; ++k) {
    FxView v = k == 0 ? gCorner0 : k == 1 ? gCorner1 : k == 2 ? gCorner2 : gCorner3;
    vec2 gk = fxCornerViewGlow(v, v.kc.z != 0.0, shape, dc, h, ht, hl, sigma);
    g = max(g, (k == gCornerSlot ? 1.0 : w) * gk);
  }
  return g;
}

// The dash glow of the line at depth dc for the pixel with edge frame e and that line's frame
// el (fxLineEdge): its corner's where it has one that carries the line, else fxDashGlow's with
// a straight frame's own numbers cut as its own pixels near those ends cut them.
vec2 fxGlowOfDashes(FxEdge e, FxEdge el, int shape, float dc, float ht, float hl, float sigma) {
  if (gCornerSlot >= 0 && fxCarries(vec4(0.0, 0.0, 0.0, gCornerR), dc))
    return fxCornerDashGlow(e, shape, dc, ht, hl, sigma);
  FxEdge eg = el;
  if (el.kc.z == 0.0) {
    // An arc piece whose line is its side's: the side it continues, else the owner's.
    bool arcOwner = e.kc.z != 0.0;
    eg.rng = fxCornerCut(el.kp, el.rng, arcOwner ? e.sec6 : e.own6, arcOwner ? e.sec7 : e.own7, dc);
  }
  return fxDashGlow(eg, shape, dc, ht, hl, sigma);
}
#endif

#if FX_ACROSS_GLOW
// ---- The dash glow from across a narrow unit ----
//
// A pixel sees its owner's dashes. In a narrow part of a slice the glow of the dashes on the
// side across reaches past the middle, where the owner changes, and stopped there: wherever
// a dash faced a gap across the middle, the light stepped along it. So the owner also takes
// the light of the dashes of the nearest straight side facing it across the unit, in that
// side's own frame with its own numbers, as that side's own pixels see them. Only within
// fxSideReach of that side.

// The light per parity (as fxDashGlow) of the dashes of the side across (gAcrossIdx) on the
// line centred dc px deep (half thickness ht), none from an arc.
vec2 fxAcrossDashGlow(int shape, float dc, float ht, float sigma) {
  int o = gAcrossIdx;
  int ob = 16 * o;
  if (fxET(ob + 4).z > 0.0) return vec2(0.0);
  // Its own numbers: seen as lying after the owner when it does, so no ring is added.
  vec4 ox = vec4(fxET(ob + 2).z, fxET(ob + 5).xy, 0.0);
  FxSide n = fxSideFrom(fxFragPx(), o, fxRound(vIdx.x), o > fxRound(vIdx.x), vec4(0.0),
                        fxET(ob), fxET(ob + 1), ox);
  vec4 kp = n.kp;
  vec3 kc = n.kc;
  vec2 rng = n.rng;
#if FX_ARCS && (FX_CORNER_GLOW || FX_ARC_SIDES)
  // Its rounded ends, as its own pixels deepen and cut its dashes there.
  vec4 s6 = fxET(ob + 6);
  vec4 s7 = fxET(ob + 7);
#if FX_ARC_SIDES
  fxDeepen(kp, kc, rng, s6, s7, 0.0, dc);
#endif
#if FX_CORNER_GLOW
  rng = fxCornerCut(kp, rng, s6, s7, dc);
#endif
#endif
  vec2 r = fxDashPairDist(shape, kp, kc, rng, n.d, dc, fxDash().y, 0.5 * fxDash().x, ht,
                          fxDashHalf(shape, kp, kc, dc, ht));
  return vec2(fxG(r.x, sigma), fxG(r.y, sigma));
}
#endif

// This pixel in the frame of the nearest rigid shape riding on the line at `depth` (one per
// period, centred on whole pattern numbers + phase); each shape keeps its own side's frame.
vec2 fxCellOf(vec4 kp, vec3 kc, vec2 rng, float d, float depth, float phase) {
  if (fxNoLine(kp, kc, depth)) return vec2(1e5, 1e5);  // no line, no shape
  float u = fxKraw(kp, kc, depth) + phase;
  float lo = ceil(rng.x + phase - 0.0001);
  float hi = ceil(rng.y + phase - 0.0001) - 1.0;
  if (hi < lo) return vec2(1e5, 1e5);
  return fxLocal(kp, kc, d, depth, u - clamp(floor(u + 0.5), lo, hi));
}

vec4 fxCells(FxEdge e, float depth, float phase) {
  vec4 r = vec4(fxCellOf(e.kp, e.kc, e.rng, e.d1, depth, phase), 1e5, 1e5);
  if (fxSecondDashes(e, depth)) r.zw = fxCellOf(e.kp2, e.kc2, e.rng2, e.d2, depth, phase);
  return r;
}

// Euclidean distance from this pixel to the outline, px: the distance to the primitive that
// owns it (the nearest one).
float fxOutlineDist() {
  int me = fxRound(vIdx.x);
  int base = 16 * me;
  return sqrt(fxD2(fxFragPx(), FX_OWN(0), FX_OWN(4)));
}

// The glow's window: 1 at the outline, falling smoothly to exactly 0 where the pixel lies
// `reach` px from the outline (the frame's reach on the pixel's side, px; 0: no window).
// (1 - t^4)^2 keeps the Gaussian near the line (0.98 at t = 0.32, about one sigma at the
// usual sizes) and meets 0 with a flat tangent. Every pixel within the reach of the outline
// lies on a quad of its owner, so no light is cut by a quad's edge.
float fxGlowWindow(float reach) {
  if (reach <= 0.0) return 1.0;
  float t = min(fxOutlineDist() / reach, 1.0);
  float t2 = t * t;
  float w = 1.0 - t2 * t2;
  return w * w;
}

// Whether a pixel at depth d (px) lies 0.5 px or more outside the band of every line drawn.
bool fxOffTheLines(float d) {
  bool off = true;
  for (int i = 0; i < 3; ++i) {
    float ht = fxThickness()[i] * 0.5;
    if (fxThickness()[i] > 0.01 && abs(d - (fxDepth()[i] + ht)) < ht + 0.5) off = false;
  }
  return off;
}

// ---- Line colouring ----

out vec4 oCol;

// Coverage of a pixel whose centre lies x px inside an edge.
float AA(float x) { return clamp(x + 0.5, 0.0, 1.0); }

// Coverage of one dash: x px along the line from its centre, y px across; ht, hl half
// thickness and half length, px. Dots (FX_DASH_DOT) are drawn by fxAddLine.
float dashCov(int shape, float x, float y, float ht, float hl) {
  float line = AA(ht - abs(y));
  if (shape == FX_DASH_RECT) return line * AA(hl - abs(x));
  if (shape == FX_DASH_ROUND) {
    float r = min(ht, hl);
    return AA(r - length(vec2(max(abs(x) - (hl - r), 0.0), y)));
  }
  if (shape == FX_DASH_ARROW) {
    // Full width at the back, a point at the front, facing the direction of motion.
    float u = clamp((x * fxDash().w + hl) / max(2.0 * hl, 0.001), 0.0, 1.0);
    return AA(ht * (1.0 - u) - abs(y)) * AA(hl - abs(x));
  }
  if (shape == FX_DASH_DIAMOND) {
    return AA((1.0 - abs(x) / max(hl, 0.001) - abs(y) / max(ht, 0.001)) * min(hl, ht));
  }
  if (shape == FX_DASH_DOUBLE) {
    float h2 = max(0.34 * ht, 0.5);
    return max(AA(h2 - abs(y - 0.6 * ht)), AA(h2 - abs(y + 0.6 * ht))) * AA(hl - abs(x));
  }
  return line * AA(hl - abs(x - 0.9 * y));
}

// Adds line i (0 outer, 1 middle, 2 inner) of thickness th to the colour so far: acc and al
// premultiplied colour and alpha (the lines part), glow and gcol the glow weight and
// premultiplied glow colour (the glow part).
void fxAddLine(int i, float th, bool dashed, int shape, float fxm, FxEdge e, inout vec3 acc,
               inout float al, inout float glow, inout vec3 gcol) {
  float ht = th * 0.5;
  float dc = fxDepth()[i] + ht;  // depth of the line's centre, px
  // Precise, as kk below: the two parts of a specialised program read y differently, and the
  // compiler would fuse its arithmetic differently from the general program's.
  precise float y = e.d - dc;
  // Past the middle of the slice the same band drawn from across goes on: a pixel that
  // straddles the middle takes that band's part too (this pixel lies 2 fit - d deep from
  // across), so two bands that meet there leave no seam. Elsewhere this takes off 0.
  if (y > 0.0) y = max(y - AA(dc + ht - (2.0 * e.fit - e.d)), 0.0);
  vec4 c = fxColour(i);
  // Precise: the compiler would otherwise fuse or reorder its arithmetic according to what
  // else reads it (the Dash Colors effect), and a specialised program would differ in bits.
  // The dashes' frame for this line's depth (a rounded corner is sharp for a line deeper than
  // its radius); a solid line keeps the pixel's own.
  FxEdge el = dashed ? fxLineEdge(e, dc) : e;
  precise float kk = fxDashK(el, dc, fxDash().y, 0.5 * fxDash().x) + fxDash().y;
  float pp = fxPeriodPx(el.kp, el.kc, dc);
  float hl = 0.5 * fxDash().x * pp;
  float r = min(ht, max(hl, 1.0));  // dot radius, px
  // A band reaching deeper than the slice holds here fades out over 1 px. Its glow does not
  // fade with this: each pixel has only its owner's lines, the fit depth changes where the
  // owner changes, and a neck whose glow went dark showed a hard-edged dark wedge against the
  // parts around it (a tapering polygon of a real setup). A dashed band's glow fades with the
  // unit's deepest fit instead (below). A solid line that starts
  // at the outline (closer than 0.5 px) is the outline's own line: in a slice narrower than
  // it, it fills the slice from both sides rather than leave the slice with no line at all.
  precise float fits = 1.0;
  if (dashed || fxDepth()[i] >= 0.5) fits = clamp(e.fit - (dc + ht) + 1.0, 0.0, 1.0);

  vec3 col = c.rgb;
  vec3 alt = c.rgb;  // the colour of dashes with an odd pattern number
  if (fxIs(fxm, FX_COLORFX_RAINBOW_FLOW)) {
    // Whole hue turns around each ring, about one per 900 px: no seam. Precise for the same
    // reason as kk: with i a constant the compiler would regroup the sum.
    precise float hue = fract(e.s / max(e.L, 1.0) * max(1.0, floor(e.L / 900.0 + 0.5)) +
                      0.33 * float(i) + fxEffect().y);
    col = hsv2rgb(vec3(hue, 0.9, 1.0));
    alt = col;
  } else if (fxIs(fxm, FX_COLORFX_GRADIENT)) {
    vec3 other = i == 0 ? fxColour(2).rgb : fxColour(0).rgb;
    // Precise: read by both parts in the general program, by one in a specialised one, which
    // would otherwise fuse it differently.
    precise vec3 grad =
        mix(c.rgb, other, clamp(vP.x / fxView().x + 0.25 * sin(fxEffect().y * 6.2831), 0.0, 1.0));
    col = grad;
    alt = col;
  } else if (fxIs(fxm, FX_COLORFX_PULSE)) {
    float f = 1.0 - fract(fxEffect().y);
    col *= 0.35 + 0.65 * f * f;
    alt = col;
  } else if (fxIs(fxm, FX_COLORFX_ALTERNATE)) {
    if (mod(floor(fxEffect().y), 2.0) > 0.5) {
      if (i == 0) col = fxColour(2).rgb;
      if (i == 2) col = fxColour(0).rgb;
    }
    alt = col;
  } else if (fxIs(fxm, FX_COLORFX_STROBE)) {
    col *= step(0.5, fract(fxEffect().y * 2.0));
    alt = col;
  } else if (fxm > float(FX_COLORFX_DASH_COLORS) - 0.5 && dashed) {
    alt = i == 1 ? fxColour(0).rgb : fxColour(1).rgb;
  }

#if FX_GLOW != 1
  // The lines part. Every shape's coverage stays within the line's band |y| <= ht, and a
  // side without a line at this depth has no dash: its pattern would crowd every period into
  // nothing there.
  float cov;
  if (dashed) {
    if (shape == FX_DASH_DOT) {
      vec4 q = fxCells(el, dc, fxDash().y);
      cov = AA(r - min(length(q.xy), length(q.zw)));
    } else {
      cov = fxNoLine(e.kp, e.kc, dc) || fxNoLine(el.kp, el.kc, dc)
                ? 0.0
                : min(dashCov(shape, (fract(kk + 0.5) - 0.5) * pp, y, ht, hl), AA(ht - abs(y)));
    }
  } else {
    cov = AA(ht - abs(y));
  }
  cov *= fits;
  vec3 lineCol = dashed && mod(floor(kk + 0.5), 2.0) > 0.5 ? alt : col;
  // Later lines over earlier ones: inner over middle over outer.
  float a = cov * c.a;
  acc = acc * (1.0 - a) + lineCol * a;
  al = al + a * (1.0 - al);
#endif
#if FX_GLOW != 0
  // The glow part: light added under all lines, each dash's glow in its own colour.
  if (dashed) {
    // A dashed band that fits nowhere in its unit has no dash anywhere in it, so it has no
    // light either: it fades by how far the band reaches past the unit's deepest fit (px,
    // the same at every pixel of the unit, so it leaves no edge where the owner changes),
    // over 1 px as the dashes do. Where the band fits somewhere this is exactly 1.
    float unitFits = clamp(e.unitFit - (dc + ht) + 1.0, 0.0, 1.0);
#if FX_ARCS && FX_CORNER_GLOW
    vec2 g = fxGlowOfDashes(e, el, shape, dc, ht, shape == FX_DASH_DOT ? r : hl, fxGlow().y) *
             c.a * unitFits;
#else
    vec2 g =
        fxDashGlow(el, shape, dc, ht, shape == FX_DASH_DOT ? r : hl, fxGlow().y) * c.a * unitFits;
#endif
#if FX_ACROSS_GLOW
    float across = fxSideReach(dc, ht);
    if (gAcrossIdx >= 0 && gAcrossD2 < across * across)
      g = max(g, fxAcrossDashGlow(shape, dc, ht, fxGlow().y) * c.a * unitFits);
#endif
    // As bright as the nearest dash (far away, as bright as a solid line's glow), coloured
    // by both dashes in proportion to their light: no seam where the nearest one changes.
    precise float gm = max(g.x, g.y);
    glow += gm;
    // Precise: where both colours are the same, a specialised program would factor it out.
    precise vec3 light = (col * g.x + alt * g.y) * (gm / max(g.x + g.y, 1e-6));
    gcol += light;
  } else {
    float g = fxBandGlow(e, dc - ht, dc + ht, fxGlow().y) * c.a;
    glow += g;
    gcol += col * g;
  }
#endif
}

void main() {
  FxEdge e;
  if (!fxEdge(e)) discard;
  // Nothing is drawn beyond the frame's reaches. The vertex stage stops the quads there
  // across the line; this stops the rest of a quad's rectangle around a corner, and blocks
  // left empty skip the colouring.
  vec2 reach = fxReach();
  if (reach.y > 0.0 && (e.d < -(reach.y + 1.5) || e.d > reach.x + 1.5)) discard;
#if FX_GLOW == 0
  // Lines part: a pixel 0.5 px or more outside every line's band gets no coverage from any
  // line, dash or dot (each stays within its band): leave it before the colouring.
  if (fxOffTheLines(e.d)) discard;
#elif FX_GLOW < 0
  if (!fxGlowPart() && fxOffTheLines(e.d)) discard;
#endif
#if FX_GLOW != 0
  float win = fxGlowWindow(e.d >= 0.0 ? reach.x : reach.y);
#if FX_GLOW > 0
  if (win <= 0.0) discard;  // no light here: blocks left empty skip the colouring
#endif
#endif
#if FX_ARCS && FX_ARC_SIDES
  fxLoadDeep(e, fxRound(vIdx.x));
#elif FX_ARCS && FX_CORNER_GLOW
  fxLoadSharp(e);
#endif
#if FX_ARCS && FX_CORNER_GLOW
  fxLoadCorner(e, fxRound(vIdx.x));
#endif
  vec3 acc = vec3(0.0);  // premultiplied colour
  float al = 0.0;
  float glow = 0.0;
  vec3 gcol = vec3(0.0);
#if FX_COLOR_FX < 0
  float fxm = fxEffect().x;
#else
  const float fxm = float(FX_COLOR_FX);
#endif
#if FX_DASH_SHAPE == -2
  int shape = int(fxDash().z + 0.5);
#else
  const int shape = FX_DASH_SHAPE;
#endif
#if FX_DRAWN < 0 || FX_DASHED < 0
  for (int i = 0; i < 3; ++i) {
    float th = fxThickness()[i];
    if (th <= 0.01) continue;
#if FX_DASH_SHAPE == -1
    const bool dashed = false;
#else
    bool dashed = fxDashOn()[i] > 0.5;
#endif
    fxAddLine(i, th, dashed, shape, fxm, e, acc, al, glow, gcol);
  }
#else
  // Only the lines drawn, each with its dashes or without: the loop unrolled by hand.
#if (FX_DRAWN & 1) != 0
  fxAddLine(0, fxThickness()[0], (FX_DASHED & 1) != 0, shape, fxm, e, acc, al, glow, gcol);
#endif
#if (FX_DRAWN & 2) != 0
  fxAddLine(1, fxThickness()[1], (FX_DASHED & 2) != 0, shape, fxm, e, acc, al, glow, gcol);
#endif
#if (FX_DRAWN & 4) != 0
  fxAddLine(2, fxThickness()[2], (FX_DASHED & 4) != 0, shape, fxm, e, acc, al, glow, gcol);
#endif
#endif

#if FX_CHASE
  if (fxEffect().z > 0.0) {
    // Signed distance from the chase centre along the ring, fraction of the ring. The floor
    // on the width keeps a zero width from dividing 0 by 0.
    float dl = fract(e.s / max(e.L, 1.0) + fxEffect().w + 0.5) - 0.5;
    float ch = exp(-dl * dl / max(fxChaseWidth() * fxChaseWidth() * 0.02, 1e-12)) * fxEffect().z;
    acc += ch * al;
    gcol += ch * glow;
  }
#endif

  vec4 lines = vec4(0.0);
  vec4 light = vec4(0.0);
#if FX_GLOW != 1
  vec3 rgb = min(acc * fxGlow().z, vec3(1.0));
  float alpha = max(clamp(al, 0.0, 1.0), max(rgb.r, max(rgb.g, rgb.b)));
  lines = vec4(rgb, alpha) * fxGlow().w;
#endif
#if FX_GLOW != 0
  // Light only: alpha 0, so that with the blend (1, 1 - source alpha) it adds to what lies
  // under it and never veils it. The lines are drawn over all of it afterwards.
  light = vec4(min(gcol * (fxGlow().x * 0.55 * win), vec3(1.0)), 0.0) * fxGlow().w;
#endif
#if FX_GLOW < 0
  oCol = fxGlowPart() ? light : lines;
#elif FX_GLOW == 0
  oCol = lines;
#else
  oCol = light;
#endif
}
