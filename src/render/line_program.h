// The line program and its specialised variants: which of the line shader's paths one
// frame's draw can reach, the #defines that leave the rest out, and the program build.
// llvmpipe runs every instruction of a program for every fragment, taken or not, so the line
// pass draws with a program built for the frame's switches when it can.
#pragma once

#include <string>

#include "gpu/shader_program.h"
#include "render/line_style.h"
#include "scene/neighbour_lists.h"

// The switches of a specialised line program.
struct LineVariant {
  bool grid = true;     // some unit has a grid
  bool arcs = true;     // some primitive is a corner arc
  int neighbours = -1;  // 0..12: no neighbour list is longer (compared without a loop); -1: any
  // Lists may be longer than the neighbours written out: their further entries are looped
  // over after those (kWrittenBeforeTheLoop, scene/neighbour_lists.h).
  bool loopRest = false;
  // Of those slots, how many at the end hold corner arcs (the rest straight segments): each
  // slot compares its own kind only. -1: every slot may hold either kind (with arcs, where
  // a slot per kind would take more than twelve). 0 without arcs and with the loop.
  int arcNeighbours = 0;
  // Some corner arc may have no line at a dashed line's depth: its pixels take the side it
  // continues as their second side there.
  bool arcSides = true;
  // The glow part, and some dashed line lies on the arc of a convex rounded corner (shallower
  // than its radius): that corner's pixels take the light of all its primitives' dashes.
  bool cornerGlow = true;
  // The glow part, and in some unit where a dashed band fits, a straight side facing a
  // primitive across it (acrossGlow), or a side beyond the far end of a straight side
  // (farGlow), is near enough for that line's glow to reach the primitive's pixels: they
  // take its dashes' light.
  bool acrossGlow = true;
  bool farGlow = true;
  // Some straight side ends at a sharp corner: its pixels there take the neighbour side's
  // frame. False only with arcs, where every side drawn ends at corner arcs.
  bool sharpCorners = true;
  int drawn = 7;       // bit i: line i (outer, middle, inner) is thicker than 0.01 px
  int dashed = 0;      // bit i: line i is dashed
  int dashShape = -1;  // "Dash Shape" element; -1 when no line is dashed
  int colorFx = 0;     // "Color FX" element
  bool chase = false;  // chase light on
  bool glow = false;   // true: the glow part of the frame; false: the lines part
  // Interface components the context takes from the vertex to the fragment stage (the
  // smaller of its two limits): how many records the vertex stage can pass flat. Not part of
  // the key: one context, one budget.
  int interfaceBudget = 64;

  int key() const;  // one number per switch set
  // The #define lines that go in front of the line program's fragment body and after the
  // version line of its vertex stage.
  std::string defines() const;
};

// The records the vertex stage of a specialised line program hands its fragment stage as flat
// values; the fragment stage reads the rest itself (the style from the uniform, records
// fetched at the same index: the same bits either way; line.vert, line.frag: FX_PASS_*).
// Everything travels when the variant's budget takes it (llvmpipe runs a fetch or a uniform
// read per fragment, a flat input once per vertex); otherwise the records in order of how
// often a fragment reads them, as far as they fit.
struct LineInterface {
  bool style = false;     // the style record but its last slot (read by the general only)
  bool unit = false;      // the unit's values texel
  int own = 0;            // bit t: the primitive's texel t
  bool cornerX = false;   // per corner neighbour: flags, trims, side (one vec4 each)
  bool corner = false;    // per corner neighbour: texels 0 and 1
  int neighbours = 0;     // neighbour records passed (0..12), with their index slots
  int arcNeighbours = 0;  // of those, the last ones, corner arcs, with their arc texels too
                          // (all of them when each may be either kind)
};

// Vertex output components a GL 4.1 context guarantees (GL_MAX_VERTEX_OUTPUT_COMPONENTS; the
// fragment inputs' guarantee is 128).
constexpr int kGuaranteedLineInterfaceComponents = 64;

// The interface of the line program: the general one (variant null, which passes only vP and
// vIdx) or a specialised one.
LineInterface lineInterfaceOf(const LineVariant* variant);

// Components of that interface, vertex outputs and fragment inputs alike, counted as the GL
// counts locations: every output takes whole vec4 locations (vP and vIdx one each, as their
// interpolation differs), an array one per element.
int lineInterfaceComponents(const LineVariant* variant);

// The interface limits a context reports, in components; queried once per context.
struct LineProgramLimits {
  bool queried = false;
  int vertexOutputs = 0;   // GL_MAX_VERTEX_OUTPUT_COMPONENTS
  int fragmentInputs = 0;  // GL_MAX_FRAGMENT_INPUT_COMPONENTS
  int budget() const { return vertexOutputs < fragmentInputs ? vertexOutputs : fragmentInputs; }
};
// The current context's limits.
LineProgramLimits queryLineProgramLimits();

// Whether the variant's interface fits the limits. A variant that does not fit is never
// compiled: the general program draws then.
bool lineVariantFits(const LineVariant& variant, const LineProgramLimits& limits);

// Makes a chosen variant one the context takes: its budget from the limits, and the neighbour
// loop instead of comparisons written out when their records cannot all travel flat (twelve
// neighbours with arcs take 32 locations). False when even that does not fit.
bool fitLineVariant(const LineProgramLimits& limits, LineVariant* variant);

// What the scene lets a specialised line program leave out.
struct LineSceneTraits {
  bool anyGrid = true;     // some unit has a grid
  bool anyArc = true;      // some primitive is a corner arc
  int maxNeighbours = 32;  // the longest neighbour list of any primitive
  // The most corner arcs and the most straight segments in any one list (each at most
  // maxNeighbours; a list may hold the most of both kinds or not).
  int maxArcNeighbours = 32;
  int maxSegmentNeighbours = 32;
  // px: the shallowest depth at which a convex corner arc's line may have no length
  // (scene/primitives.h, arcLineEnds); 0: any depth
  float arcLineEnds = 0.0f;
  // px: the largest radius of a convex rounded corner between two straight sides
  // (scene/primitives.h, cornerGlowRadius); 0: none. Unknown, every dashed line may lie on
  // some such corner's arc.
  float cornerGlowRadius = 1e9f;
  // px: the same for concave rounded corners (scene/primitives.h, concaveGlowRadius), whose
  // arcs carry every dashed line centred deeper than minus it.
  float concaveGlowRadius = 1e9f;
  // px: the deepest fit of any primitive and of any unit (scene/primitives.h, deepestFits): a
  // line whose band lies deeper adds nothing. Unknown, every line may fit somewhere.
  DeepestFits deepestFits = {1e30f, 1e30f, 1e30f};
  // The same per unit, in primitive order (scene/primitives.h, unitFits), for drawing runs of
  // units whose lines fit alike with programs of their own; null: one draw. Points into the
  // scene builder, which outlives the frame's choice.
  const std::vector<UnitFit>* unitFits = nullptr;
  // Per primitive, its unit's list class, and per class what its lists hold (scene/accel_grid.h,
  // AccelGrid::listClass): each class's runs of units are drawn with programs for the class's
  // lists, whose records the scene lays out for them. Null: one class, the lists above. Points
  // into the scene's grid, which outlives the frame's choice.
  const std::vector<uint8_t>* listClass = nullptr;
  ListShape classShapes[2] = {};
  // Per unit, what its pixels may see of the sides around their owner (scene/neighbour_lists.h,
  // unitSideGaps); null: unknown, every unit's sides may be near. Points into the scene's
  // grid, which outlives the frame's choice.
  const std::vector<UnitSideGaps>* unitGaps = nullptr;
  // Some straight side ends at a sharp corner (scene/primitives.h, hasSharpEnd): always
  // without arcs. Per unit in unitFits.
  bool sharpEnds = true;
};

struct PrimitiveSet;
struct AccelGrid;
struct UnitFit;
// The traits of a scene's primitives and their lists and grids. They point into the grid
// (unitGaps), which must outlive them: a temporary grid is refused.
LineSceneTraits lineSceneTraits(const PrimitiveSet& prims, const AccelGrid& grid);
LineSceneTraits lineSceneTraits(const PrimitiveSet& prims, const AccelGrid&& grid) = delete;
class SceneBuilder;
// The traits of the scene the builder holds.
LineSceneTraits sceneTraitsOf(const SceneBuilder& scene);

// The lines (bit i: line i) that add exactly nothing to the part the style names wherever
// the deepest fits are these (px, scene/primitives.h, DeepestFits): a specialised program
// leaves them out.
int linesAddingNothing(const LineStyle& partStyle, const DeepestFits& fits);

// The variant that draws exactly what the general line program draws with this style (and the
// part it names) over a scene with these traits. False when a value lies outside every variant's
// range (a shape or effect number the lists do not have, a glow amount that is not a number): the
// general program draws then.
bool chooseLineVariant(const LineStyle& style, const LineSceneTraits& scene, LineVariant* variant);

// The two stages of the line program: the general one (variant null) or a specialised one.
// The style layout's #defines (and a variant's switches) go after the vertex stage's version
// line and in front of the fragment body, which the program builder completes with its
// version line and prelude.
struct LineProgramSources {
  std::string vertex;
  std::string fragmentBody;
};
LineProgramSources lineProgramSources(const LineVariant* variant);

// Builds the line program from those sources. False when the driver refuses it.
bool buildLineProgram(fx::ShaderProgram& program, const LineVariant* variant);
