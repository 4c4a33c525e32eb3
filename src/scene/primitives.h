// Rings of line primitives: every path of every unit becomes a closed ring of straight
// segments and corner arc pieces, with links to its neighbours, corner flags and trims,
// and the depth the unit extends to its inside. Output px, y up; every ring has the inside
// of its unit on its left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/loop.h"
#include "scene/slice_box.h"
#include "scene/unit_merge.h"

// Capacity of the edge texture (16 texels each): four sides for every unit of the largest
// grid.
constexpr int kMaxPrimitives = 16384;
constexpr int kUnitValueFloats = 4 * kMaxUnits;

// Corner flags of a PrimitiveRecord.
constexpr int32_t kConvexStart = 1;  // the corner at a is convex or straight
constexpr int32_t kConvexEnd = 2;    // the corner at b is convex or straight
constexpr int32_t kSmoothStart = 4;  // the previous primitive or this one is an arc piece
constexpr int32_t kSmoothEnd = 8;    // the next primitive or this one is an arc piece
// Arc pieces: the piece continues a straight side (a corner's two pieces each touch one of
// its sides), the previous primitive or, with kSideAtEnd, the next.
constexpr int32_t kSideBeside = 16;
constexpr int32_t kSideAtEnd = 32;

struct LinePrimitive {
  Vec2 a, b;
  int32_t side = 0;
  bool arc = false;
  Vec2 centre;          // arc centre; (0, 0) for a segment
  float radius = 0.0f;  // px; 0 for a segment
  float turn = 1.0f;    // +1 turning left (counter-clockwise), -1 right; +1 for a segment
};

struct PrimitiveRecord {
  Vec2 a, b;
  float length = 0.0f;  // px along the primitive, never below 0.001
  float s0 = 0.0f;      // px along the ring at a
  int32_t side = 0;
  int32_t prev = 0;  // global indices, cyclic within the ring
  int32_t next = 0;
  int32_t flags = 0;
  int32_t unit = 0;
  float ringLength = 0.0f;  // px
  int32_t ringFirst = 0;
  int32_t ringCount = 0;
  bool arc = false;
  Vec2 centre;
  float radius = 0.0f;
  float turn = 1.0f;
  float bulge = 0.0f;      // px: largest distance of an arc from its chord
  float startTrim = 0.0f;  // px of shortening per px of depth at a (negative lengthens)
  float endTrim = 0.0f;
  float insideDepth = 0.0f;  // px the unit reaches to the inside of the chord, plus bulge
  // Band fitting (scene/band_fit.h): tangent directions at a and b (radians, unwrapped along
  // the ring from its first primitive), the ring's whole turning (radians), and the depth
  // (px) at which this primitive's own line vanishes between its corners.
  float headIn = 0.0f;
  float headOut = 0.0f;
  float ringTurn = 0.0f;
  float fitDepth = 1e9f;
  // A rounded corner is two arc pieces on one circle between two straight sides. A line deeper
  // than a convex one's radius has a sharp corner there (the arc has no line at that depth);
  // a concave one carries every line inside the unit on its arc. For a straight side, at a
  // and at b: the straight side across such a corner (convex or concave: the arc's turn
  // says), -1 for none; the trim the corner would have if it were sharp (tan of half its
  // turn); and, at b, the corner's second arc piece (at a the first piece before this side
  // is the corner's second). For an arc piece of such a corner: the straight side across the
  // corner from the one the piece continues.
  int32_t acrossStart = -1;
  int32_t acrossEnd = -1;
  float sharpStartTrim = 0.0f;
  float sharpEndTrim = 0.0f;
  int32_t cornerMidEnd = -1;
  int32_t otherSide = -1;
};

// Per unit: the bounding box of its primitives grown by their bulges, the length of its first
// path and its deepest fit.
struct UnitRecord {
  float centreX = 0.0f, centreY = 0.0f;
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  float outerLength = 0.0f;  // px around path 0; 0 when that path gave no ring
  float deepestFit = 1e9f;   // px: the deepest a line band fits anywhere (scene/band_fit.h)
};

// Per-instance attributes of the fill draw, 8 floats: iCA (centre, axis), iHI (half width,
// half height, box index, unit index).
struct BoxInstance {
  float centreX, centreY, axisX, axisY;
  float halfWidth, halfHeight, box, unit;
};

struct PrimitiveSet {
  std::vector<PrimitiveRecord> prims;
  std::vector<int32_t> ringOfPrim;  // ring index of each primitive
  // Side lengths (px) of all rings back to back; ring r owns entries
  // sideFirst[r] .. sideFirst[r + 1] - 1 (one per side index 0 .. largest).
  std::vector<float> sideLengths;
  std::vector<int32_t> sideFirst{0};
  std::vector<UnitRecord> units;

  void clear() {
    prims.clear();
    ringOfPrim.clear();
    sideLengths.clear();
    sideFirst.assign(1, 0);
    units.clear();
  }
  size_t ringCount() const { return sideFirst.size() - 1; }
  int32_t sideCount(size_t ring) const { return sideFirst[ring + 1] - sideFirst[ring]; }
};

// Whether arc piece y continues arc piece x on one circle, bit for bit (end point, centre,
// radius and turn): the two halves of one rounded corner.
bool continuesArc(const PrimitiveRecord& x, const PrimitiveRecord& y);

// One ring's primitives from a closed path: corners rounded by radius px where they turn
// clearly, never cut back by more than half of either adjacent edge.
void roundCorners(const Loop& points, float radius, std::vector<LinePrimitive>& out);

// Rings, records and unit records of the first kMaxUnits units. Rings that would exceed
// kMaxPrimitives primitives in all are skipped; smaller later ones may still fit.
void buildPrimitives(const UnitList& units, float cornerRadius, PrimitiveSet& out);

// The unit texture: (1, 0, 0, 0) for every unit, zeros beyond; kUnitValueFloats floats.
void buildUnitValues(size_t unitCount, std::vector<float>& values);

void buildBoxInstances(const std::vector<SliceBox>& boxes, const std::vector<int32_t>& boxUnit,
                       std::vector<BoxInstance>& out);

// Middles of the unit records' boxes, for matching slice boxes to units.
void unitCentres(const PrimitiveSet& set, std::vector<Vec2>& out);

// The shallowest depth, px, at which some convex corner arc's line may have no length (a line
// that deep meets its corner's sides in a sharp corner): a little less than the smallest
// radius of such an arc, with room for the line program's float rounding. kNoArcLineEnd
// without convex arcs.
constexpr float kNoArcLineEnd = 1e9f;
float arcLineEnds(const PrimitiveSet& set);

// The largest radius, px, of a convex rounded corner whose two arc pieces have a straight side
// on either hand (the corners roundedCornerLinks links): a dashed line centred shallower than
// it lies on some such corner's arc, and the corner's pixels see the dashes of its four
// primitives for that line's glow. 0 without such corners.
float cornerGlowRadius(const PrimitiveSet& set);

// The same for concave rounded corners: a dashed line centred deeper than minus it (every
// line inside the unit) lies on some such corner's arc. 0 without such corners.
float concaveGlowRadius(const PrimitiveSet& set);

// The deepest fit, px, of any primitive (fitDepth, which bounds where its pixels' lines fit)
// and of any unit (deepestFit, which bounds where a dashed band has light), as the edge
// records hold them (texel 5 z and w; a primitive of no unit has kNoFitLimit). A band that
// reaches deeper than these by more than its 1 px fade adds nothing anywhere in the scene.
// kNoFitLimit when some primitive's or unit's is not limited.
// `inside` bounds the same for the pixels inside the units only, where it also takes the fit
// each pixel measures across its unit (insideFitBounds, scene/neighbour_lists.h), the bound
// that a narrow slice's lines fade by.
struct DeepestFits {
  float line = 0.0f;
  float inside = 0.0f;
  float unit = 0.0f;
};
// insideFit: per primitive, the bound of insideFitBounds; empty: only the primitives' own.
DeepestFits deepestFits(const PrimitiveSet& set, const std::vector<float>& insideFit = {});

// Whether a straight side ends at a sharp corner: at a or at b the primitive beside it is no
// corner arc (kSmoothStart, kSmoothEnd). Its pixels there take the neighbour side's frame as
// well; a side between two corner arcs never does.
bool hasSharpEnd(const PrimitiveRecord& p);
// Whether some straight side of the set does (every side without corner radius).
bool anySharpEnd(const PrimitiveSet& set);

// The same per unit: its primitives [firstPrim, endPrim) (each unit's are consecutive), their
// deepest fits and whether some straight side of the unit ends at a sharp corner, in
// primitive order.
struct UnitFit {
  int32_t firstPrim = 0;
  int32_t endPrim = 0;
  DeepestFits fits;
  bool sharpEnds = false;
};
void unitFits(const PrimitiveSet& set, const std::vector<float>& insideFit,
              std::vector<UnitFit>& out);
