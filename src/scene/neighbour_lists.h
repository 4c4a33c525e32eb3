// The neighbour list of each line primitive: every other primitive of its unit that may own a
// pixel of its quad, nearest first, at most kMaxNeighbours of them. The line program tests a
// fragment against its primitive's list only; a unit where some primitive has more than
// kMaxListedNeighbours candidates is "crowded" and gets an owner grid instead (owner_grid.h),
// and each of its primitives keeps in its list only the rivals that face it across the unit,
// which the owner of a pixel measures the slice's width against. Distances are between
// chords less the arcs' bulges, in output px (y up).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/line_quads.h"
#include "scene/primitives.h"
#include "scene/vec2.h"

constexpr int kMaxNeighbours = 32;
// The longest list a unit keeps for ownership; a unit where some primitive has more
// candidates gets an owner grid. A specialised line program writes out up to twelve
// comparisons and loops over longer lists, and a grid would spare that loop (the demo's
// rounded star lists 29, its cells one to a few), but a grid fine enough to pay for itself
// takes 7 to 13 ms to build, on every geometry rebuild: a radius turned live would pay it in
// every frame (docs/shading.md, "An owner grid for lists over twelve, tried").
constexpr int kMaxListedNeighbours = kMaxNeighbours;

// How a specialised line program compares a primitive's rivals: written out, each with its
// records at hand, rather than in a loop over the list (a loop costs llvmpipe far more than
// the comparisons: it fetches three texels per neighbour in every fragment). Lists up to
// kMaxWrittenOutNeighbours long are written out whole; of longer ones the first
// kWrittenBeforeTheLoop entries, the rest looped over. Eight rather than twelve: with arcs,
// twelve slots that take either kind fill this driver's whole interface and push the style
// and the own records back to the fragment stage (single runs in one sitting, ms a frame,
// 12 against 8 against 4 written out: 2_Faces at 1280x720 73, 66, 72; with "Corner Radius"
// 10 187, 182, 166; the demo joined with radius 40 43, 45, 46; the demo with radius 10 50,
// 51, 57; all looped: 92, 189, 65, 75).
constexpr int kMaxWrittenOutNeighbours = 12;
constexpr int kWrittenBeforeTheLoop = 8;

// The written-out slots of a scene's lists, from the longest list and the most straight
// segments and corner arcs that any one list holds (AccelGrid). With arcs, each kind has
// slots of its own, as many as the most of it in any one list: the straight segments from
// slot 0, the arcs from slot `slots - arcSlots` (a comparison with a slot of known kind runs
// one distance rule and, for a segment, passes one record instead of two); where that would
// make more than twelve but no list is longer, each slot takes either kind.
struct SlotLayout {
  int slots = -1;         // 0..12 written out; -1: every list looped over
  int arcSlots = 0;       // the last ones arcs only; -1: each slot either kind; 0: no arcs
  bool loopRest = false;  // entries past the slots looped over
  // Whether the lists are laid out by kind (packEdgeRecords writes them so, edge_records.h).
  bool byKind() const { return slots > 0 && arcSlots > 0 && !loopRest; }
};
SlotLayout slotLayout(bool anyArc, int maxNeighbours, int maxSegmentNeighbours,
                      int maxArcNeighbours);

// What a set of lists holds at most: entries, and of them straight segments and corner arcs
// (each at most `most`; one list may hold the most of both kinds or not).
struct ListShape {
  int most = 0;
  int segments = 0;
  int arcs = 0;
};
inline SlotLayout slotLayout(bool anyArc, const ListShape& shape) {
  return slotLayout(anyArc, shape.most, shape.segments, shape.arcs);
}

// Units whose lists a specialised program writes out whole, and units where some list is
// longer (kMaxWrittenOutNeighbours) and the program loops over its rest: each class of units
// is drawn with programs for its own lists, so one crowded unit (a rounded star) does not make
// every other unit loop.
enum ListClass : uint8_t { kListsWrittenOut = 0, kListsLooped = 1 };

// A primitive at a distance (px); ordered nearest first, the lower index first at equal
// distance. This only orders candidates: which of two equally near primitives owns a pixel
// is the line program's tie-break (fxLoses in line.frag, the farther endless line wins),
// which has no CPU counterpart.
struct Candidate {
  float distance;
  int32_t index;
  bool operator<(const Candidate& o) const {
    return distance < o.distance || (distance == o.distance && index < o.index);
  }
};

// The box of a primitive's chord grown by grow px on every side.
inline Box2 chordBox(const PrimitiveRecord& p, float grow) {
  return {std::min(p.a.x, p.b.x) - grow, std::min(p.a.y, p.b.y) - grow,
          std::max(p.a.x, p.b.x) + grow, std::max(p.a.y, p.b.y) + grow};
}

// Working arrays of the search, kept between builds.
struct NeighbourScratch {
  std::vector<Candidate> candidates;
  std::vector<Box2> chords;     // per primitive of the unit
  std::vector<int32_t> across;  // insideFitBounds: one primitive's rivals facing across
};

// Writes the lists of the primitives [from, end) of the unit whose primitives are
// [first, end): counts[k] (at most kMaxNeighbours) and slots[k * kMaxNeighbours + i], global
// indices near to far. With stopAtCrowded it stops at the first primitive with more than
// kMaxListedNeighbours candidates, before writing its list, and returns its index; else returns
// end. quads: the line quads; outsideReach: the quantised outside reach (px).
size_t buildNeighbourLists(const PrimitiveSet& set, const std::vector<LineQuad>& quads,
                           float outsideReach, size_t first, size_t end, size_t from,
                           bool stopAtCrowded, NeighbourScratch& scratch,
                           std::vector<int32_t>& counts, std::vector<int32_t>& slots);

// Pairs, in the lists of the primitives [first, end), each corner arc piece j with the next
// piece j + 1 where both are listed, face the primitive alike (across or not) and continue
// each other on one circle (j's end is j + 1's start, centre, radius and turn the same bits):
// j's entry stays, marked in paired, and j + 1's goes, the later entries moving up. The line
// program compares such an entry as one arc from j's start to j + 1's end: its distance is
// the nearer of the two pieces' own (a pixel inside either piece's wedge gets the same circle
// distance from both, bit for bit; beyond the arc's ends the shared middle point is farther
// than the nearer end, by a margin that float rounding could only close at a pixel centre
// within a hair of the arc's centre), and the tie-break's line distance and index order are
// the same for both pieces (one circle; no third index lies between theirs). So the pair
// decides as the two comparisons would, at the cost of one. Each piece is half a corner
// (under 90 degrees of turn), so a pair's arc stays under a half circle, as the wedge test
// needs.
void pairArcPieces(const PrimitiveSet& set, size_t first, size_t end, std::vector<int32_t>& counts,
                   std::vector<int32_t>& slots, std::vector<uint8_t>& paired);

// Keeps in the lists of the primitives [first, end) only the rivals that face each across
// the unit (facesAcross, band_fit.h), nearest first, and empties the other slots (-1): a
// unit with an owner grid decides ownership by its cells, and the owner measures the slice's
// width against these.
void keepRivalsAcross(const PrimitiveSet& set, size_t first, size_t end,
                      std::vector<int32_t>& counts, std::vector<int32_t>& slots);

// Per primitive, a bound (px) on the fit that its pixels inside the unit measure across it:
// the line program takes for a pixel's fit at most half its distance to the owner plus its
// distance to the nearest listed rival that faces across (line.frag, fxEdge), and an owner
// draws a line that starts inside only on its inside (a segment left of its chord, and beyond
// a sharp end left of the neighbour's too). For a straight side with straight rivals across,
// half the two distances is convex in the pixel, so over each convex piece of that inside it
// is largest at a corner: the bound is the largest corner value, for the rival that gives
// the least, plus kInsideFitSlack for rounding. kNoFitLimit for arcs, for a segment with a
// concave sharp end (whose pixels beyond it may lie inside on its outer side) and where no
// straight rival faces across.
constexpr float kInsideFitSlack = 0.05f;
void insideFitBounds(const PrimitiveSet& set, const std::vector<LineQuad>& quads,
                     const std::vector<int32_t>& counts, const std::vector<int32_t>& slots,
                     NeighbourScratch& scratch, std::vector<float>& out);

// What a unit's pixels may see of sides other than their owner and its nearer corner's, for
// the dash glow (line.frag, fxDashGlow and fxAcrossDashGlow), px. A pixel is no nearer such a
// side than half of these: its owner is no farther from it than the side is.
struct UnitSideGaps {
  float fit = 1e9f;      // the unit's deepestFit: a dashed band deeper than it has no light
  float across = 1e30f;  // the smallest distance between a primitive and a straight side its
                         // list holds across the unit (an arc's chord less its bulge)
  float far = 1e30f;     // the smallest distance between the half of a straight side nearer
                         // one end and the side beyond its other end, where that is sharp
};

// The gaps of every unit (indexed by unit), from the neighbour lists.
void unitSideGaps(const PrimitiveSet& set, const std::vector<int32_t>& counts,
                  const std::vector<int32_t>& slots, std::vector<UnitSideGaps>& out);
