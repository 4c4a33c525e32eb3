#include "render/line_program.h"

#include <algorithm>
#include <cstdio>

#include "gpu/gl_table.h"
#include "gpu/shader_sources.h"
#include "render/style_lists.h"
#include "scene/neighbour_lists.h"
#include "scene/scene_builder.h"

using fx::gl;

namespace {

// The key's bit fields, low to high: grid, arcs, neighbours + 1 (0..13), arc neighbours + 1
// (0..13), drawn lines, dashed lines, dash shape + 1, colour effect, chase, glow, the loop
// over the rest of a list, arc pieces with their sides, corner glow, the glow from across and
// from beyond the far end, sides that all end at corner arcs. The list-sized fields take the widths
// their lists need, so a longer list moves the fields after it instead of overlapping them.
constexpr int kNeighboursShift = 2;
constexpr int kArcNeighboursShift = kNeighboursShift + 4;
constexpr int kDrawnShift = kArcNeighboursShift + 4;
constexpr int kDashedShift = kDrawnShift + 3;
constexpr int kDashShapeShift = kDashedShift + 3;
constexpr int kColorFxShift = kDashShapeShift + kDashShapeKeyBits;
constexpr int kChaseShift = kColorFxShift + kColorFxKeyBits;
constexpr int kGlowShift = kChaseShift + 1;
constexpr int kLoopRestShift = kGlowShift + 1;
constexpr int kArcSidesShift = kLoopRestShift + 1;
constexpr int kCornerGlowShift = kArcSidesShift + 1;
constexpr int kAcrossGlowShift = kCornerGlowShift + 1;
constexpr int kFarGlowShift = kAcrossGlowShift + 1;
constexpr int kRoundEndsShift = kFarGlowShift + 1;
static_assert(kRoundEndsShift < 31, "the variant key fits a non-negative int");

// One output or input location holds a vec4: the unit the GL counts interface components in.
constexpr int kLocationComponents = 4;
// vP (smooth) and vIdx (flat): every build has them.
constexpr int kBaseLocations = 2;

int popCount(int bits) {
  int n = 0;
  for (; bits != 0; bits &= bits - 1) ++n;
  return n;
}

// The style record's slots but the last, which only the general program reads.
constexpr int kStyleLocations = kLineStyleSlots - 1;

int interfaceLocations(const LineInterface& f) {
  int n = kBaseLocations + popCount(f.own) + (f.cornerX ? 2 : 0) + (f.corner ? 4 : 0) +
          (f.style ? kStyleLocations : 0) + (f.unit ? 1 : 0);
  if (f.neighbours > 0) n += (f.neighbours + 3) / 4 + f.neighbours + f.arcNeighbours;
  return n;
}

}  // namespace

LineInterface lineInterfaceOf(const LineVariant* variant) {
  LineInterface f;
  if (!variant) return f;
  const int budget = variant->interfaceBudget / kLocationComponents;
  // The ownership records always travel (fitLineVariant makes sure they fit); line.frag reads
  // the neighbours' records from flat inputs only.
  f.own = 1 | 4 | (variant->arcs ? 16 : 0);
  if (variant->neighbours > 0) {
    f.neighbours = std::min(variant->neighbours, kMaxWrittenOutNeighbours);
    f.arcNeighbours = !variant->arcs               ? 0
                      : variant->arcNeighbours < 0 ? f.neighbours
                                                   : std::min(variant->arcNeighbours, f.neighbours);
  }
  LineInterface all = f;
  all.own = 63;
  all.style = all.unit = all.cornerX = all.corner = true;
  if (interfaceLocations(all) <= budget) return all;
  // Takes a record when it still fits; the order is the order of need. Every fragment that
  // gets past ownership reads the style; the rest only the owner's fragments read, and the
  // corner records only segments'.
  auto take = [&](LineInterface next) {
    if (interfaceLocations(next) <= budget) f = next;
  };
  LineInterface next = f;
  next.style = true;
  take(next);
  for (int t : {1, 5, 3}) {
    next = f;
    next.own |= 1 << t;
    take(next);
  }
  next = f;
  next.unit = true;
  take(next);
  next = f;
  next.cornerX = true;
  take(next);
  next = f;
  next.corner = true;
  take(next);
  return f;
}

int lineInterfaceComponents(const LineVariant* variant) {
  return kLocationComponents * interfaceLocations(lineInterfaceOf(variant));
}

LineProgramLimits queryLineProgramLimits() {
  LineProgramLimits limits;
  GLint outputs = 0;
  GLint inputs = 0;
  gl.GetIntegerv(GL_MAX_VERTEX_OUTPUT_COMPONENTS, &outputs);
  gl.GetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &inputs);
  limits.queried = true;
  limits.vertexOutputs = outputs;
  limits.fragmentInputs = inputs;
  return limits;
}

bool lineVariantFits(const LineVariant& variant, const LineProgramLimits& limits) {
  const int components = lineInterfaceComponents(&variant);
  return components <= limits.vertexOutputs && components <= limits.fragmentInputs;
}

bool fitLineVariant(const LineProgramLimits& limits, LineVariant* variant) {
  variant->interfaceBudget = limits.budget();
  if (!lineVariantFits(*variant, limits) && variant->neighbours > 0) {
    variant->neighbours = -1;
    variant->arcNeighbours = 0;
    variant->loopRest = false;
  }
  return lineVariantFits(*variant, limits);
}

int LineVariant::key() const {
  return (grid ? 1 : 0) | (arcs ? 1 : 0) << 1 | (neighbours + 1) << kNeighboursShift |
         (arcNeighbours + 1) << kArcNeighboursShift | drawn << kDrawnShift |
         dashed << kDashedShift | (dashShape + 1) << kDashShapeShift | colorFx << kColorFxShift |
         (chase ? 1 : 0) << kChaseShift | (glow ? 1 : 0) << kGlowShift |
         (loopRest && neighbours > 0 ? 1 : 0) << kLoopRestShift |
         (arcs && arcSides ? 1 : 0) << kArcSidesShift |
         (arcs && cornerGlow ? 1 : 0) << kCornerGlowShift |
         (acrossGlow ? 1 : 0) << kAcrossGlowShift | (farGlow ? 1 : 0) << kFarGlowShift |
         (arcs && !sharpCorners ? 1 : 0) << kRoundEndsShift;
}

std::string LineVariant::defines() const {
  char text[512];
  std::snprintf(text, sizeof text,
                "#define FX_VARIANT\n#define FX_GRID %d\n#define FX_ARCS %d\n"
                "#define FX_NEIGHBOURS (%d)\n#define FX_ARC_NEIGHBOURS %d\n#define FX_DRAWN %d\n"
                "#define FX_DASHED %d\n#define FX_DASH_SHAPE (%d)\n#define FX_COLOR_FX %d\n"
                "#define FX_CHASE %d\n#define FX_GLOW %d\n#define FX_NEIGHBOUR_REST %d\n"
                "#define FX_ARC_SIDES %d\n#define FX_CORNER_GLOW %d\n#define FX_ACROSS_GLOW "
                "%d\n#define FX_FAR_GLOW %d\n#define FX_SHARP_CORNERS %d\n",
                grid ? 1 : 0, arcs ? 1 : 0, neighbours,
                arcs && neighbours > 0 ? std::clamp(arcNeighbours, -1, neighbours) : 0, drawn,
                dashed, dashShape, colorFx, chase ? 1 : 0, glow ? 1 : 0,
                loopRest && neighbours > 0 ? 1 : 0, arcs && arcSides ? 1 : 0,
                arcs && cornerGlow ? 1 : 0, acrossGlow ? 1 : 0, farGlow ? 1 : 0,
                !arcs || sharpCorners ? 1 : 0);
  const LineInterface f = lineInterfaceOf(this);
  char passes[200];
  std::snprintf(passes, sizeof passes,
                "#define FX_PASS_OWN %d\n#define FX_PASS_CORNER_X %d\n"
                "#define FX_PASS_CORNER %d\n#define FX_PASS_STYLE %d\n#define FX_PASS_UNIT %d\n",
                f.own, f.cornerX ? 1 : 0, f.corner ? 1 : 0, f.style ? 1 : 0, f.unit ? 1 : 0);
  return std::string(text) + passes;
}

namespace {
LineSceneTraits traitsOf(bool anyArc, bool sharpEnds, float arcLineEnds, float cornerGlowRadius,
                         float concaveGlowRadius, DeepestFits fits, const AccelGrid& grid,
                         const std::vector<UnitFit>* unitFits = nullptr) {
  LineSceneTraits traits;
  traits.anyGrid = grid.griddedUnits > 0;
  traits.anyArc = anyArc;
  traits.sharpEnds = !anyArc || sharpEnds;
  traits.arcLineEnds = arcLineEnds;
  traits.cornerGlowRadius = cornerGlowRadius;
  traits.concaveGlowRadius = concaveGlowRadius;
  traits.deepestFits = fits;
  traits.unitFits = unitFits;
  traits.maxNeighbours = grid.maxNeighbours;
  traits.maxArcNeighbours = grid.maxArcNeighbours;
  traits.maxSegmentNeighbours = grid.maxSegmentNeighbours;
  traits.listClass = &grid.listClass;
  traits.classShapes[kListsWrittenOut] = grid.classShapes[kListsWrittenOut];
  traits.classShapes[kListsLooped] = grid.classShapes[kListsLooped];
  traits.unitGaps = &grid.unitGaps;
  return traits;
}
}  // namespace

LineSceneTraits lineSceneTraits(const PrimitiveSet& prims, const AccelGrid& grid) {
  return traitsOf(std::any_of(prims.prims.begin(), prims.prims.end(),
                              [](const PrimitiveRecord& p) { return p.arc; }),
                  anySharpEnd(prims), arcLineEnds(prims), cornerGlowRadius(prims),
                  concaveGlowRadius(prims), deepestFits(prims, grid.insideFit), grid);
}

LineSceneTraits sceneTraitsOf(const SceneBuilder& scene) {
  // The builder keeps whether any primitive is an arc: no walk over the primitives per frame.
  return traitsOf(scene.anyArc(), scene.anySharpEnd(), scene.arcLineEnds(),
                  scene.cornerGlowRadius(), scene.concaveGlowRadius(), scene.deepestFits(),
                  scene.grid(), &scene.unitFits());
}

namespace {
// The glow part's tests for the dashed line i (fxSideReach): a pixel within the line's reach
// of the side across or of the side beyond the far end, in a unit where the line's band fits
// somewhere (elsewhere its light is 0 however it is made). The owner is no farther from the
// pixel than that side is, so the pixel lies at least half the gap between the two from that
// side; 1 px more covers the shader's rounding, and 0.01 px the fit's.
void sidesAround(const LineStyle& style, int i, const LineSceneTraits& scene, LineVariant* v) {
  const float reach = style.di[i] + style.th[i] + 5.0f * style.glow[1];
  const float band = style.di[i] + style.th[i];  // the band's far edge, px deep
  if (!scene.unitGaps) {
    v->acrossGlow = v->farGlow = true;
    return;
  }
  for (const UnitSideGaps& g : *scene.unitGaps) {
    if (band == band && !(g.fit - band + 1.01f > 0.0f)) continue;
    if (!(g.across >= 2.0f * reach + 1.0f)) v->acrossGlow = true;
    if (!(g.far >= 2.0f * reach + 1.0f)) v->farGlow = true;
  }
}

}  // namespace

// A line adds nothing anywhere in the scene when its band (centre dc, half thickness ht)
// reaches deeper than every primitive's fit by more than the 1 px over which it fades (the
// lines part: the coverage of a dashed line, and of a solid one that does not start at the
// outline, is multiplied by clamp(fit - (dc + ht) + 1, 0, 1), with the pixel's fit at most
// its primitive's), or than every unit's deepest fit (the glow part: a dashed line's light,
// in the same way). Adding 0 leaves the colour, the alpha and the light as they were, bit for
// bit; 0.01 px covers the shader's rounding. The lines part takes for a line that starts
// inside the bound on the fit each pixel inside measures across its unit (DeepestFits::inside,
// scene/primitives.h). A band that deep is common: the default look's dashed middle line and
// its inner line, 23 and 39 px deep at their far edges, fit in none of a real setup's strips
// at 1920 x 1080 (deepest fits of 5 to 12 px), yet every fragment paid for the middle line's
// dashes' frames, deep corners and glow.
int linesAddingNothing(const LineStyle& style, const DeepestFits& fits) {
  // With the chase light on every line stays: the chase adds light in proportion to the
  // lines' alpha and glow, and a program without a line fused that sum differently (the last
  // bit of a float, seen over small squares in the variants test).
  if (style.fx[2] > 0.0f) return 0;
  int mask = 0;
  for (int i = 0; i < 3; ++i) {
    const bool dashed = style.dashOn[i] > 0.5f;
    const float ht = style.th[i] * 0.5f;
    const float dc = style.di[i] + ht;
    // A line that starts 0.5 px or more inside covers no pixel outside the unit, where the
    // fit across is not bounded.
    const float lineFit = style.di[i] >= 0.5f ? fits.inside : fits.line;
    const bool nothing =
        style.part == LinePart::kGlow
            ? dashed && fits.unit - (dc + ht) + 1.0f < -0.01f
            : (dashed || style.di[i] >= 0.5f) && lineFit - (dc + ht) + 1.0f < -0.01f;
    if (nothing) mask |= 1 << i;
  }
  return mask;
}

bool chooseLineVariant(const LineStyle& style, const LineSceneTraits& scene, LineVariant* variant) {
  LineVariant v;
  v.grid = scene.anyGrid;
  v.arcs = scene.anyArc;
  v.sharpCorners = !v.arcs || scene.sharpEnds;
  // Every comparison written out costs every fragment, but a loop far more: the slots as
  // the scene's edge records lay them out.
  const SlotLayout layout =
      slotLayout(v.arcs, scene.maxNeighbours, scene.maxSegmentNeighbours, scene.maxArcNeighbours);
  v.neighbours = layout.slots;
  v.arcNeighbours = layout.arcSlots;
  v.loopRest = layout.loopRest;
  // The shader compares in float exactly as written here: the same branches are taken.
  v.drawn = 0;
  v.dashed = 0;
  v.arcSides = false;
  v.cornerGlow = false;
  v.acrossGlow = false;
  v.farGlow = false;
  const int nothing = linesAddingNothing(style, scene.deepestFits);
  for (int i = 0; i < 3; ++i) {
    if ((nothing & 1 << i) != 0) continue;
    if (!(style.th[i] <= 0.01f)) v.drawn |= 1 << i;
    if (style.dashOn[i] > 0.5f) v.dashed |= 1 << i;
    // The dashes of a line centred this deep, as the shader places them.
    const float centre = style.di[i] + style.th[i] * 0.5f;
    if (v.arcs && style.dashOn[i] > 0.5f && !(centre < scene.arcLineEnds)) v.arcSides = true;
    // The glow part's test (fxGlowOfDashes, fxCarries): depth < a convex corner's radius, or
    // depth > minus a concave one's.
    if (v.arcs && style.part == LinePart::kGlow && style.dashOn[i] > 0.5f &&
        (centre < scene.cornerGlowRadius ||
         (scene.concaveGlowRadius > 0.0f && centre > -scene.concaveGlowRadius)))
      v.cornerGlow = true;
    if (style.part == LinePart::kGlow && style.dashOn[i] > 0.5f) sidesAround(style, i, scene, &v);
  }
  if (v.dashed != 0) {
    const float shape = style.dash[2];
    if (!(shape > -1.5f && shape < float(kDashShapeCount) - 0.5f)) return false;
    v.dashShape = int(shape + 0.5f);  // int() truncates, as in the shader
  }
  // The colour effect is only ever compared with these bounds; values between or beyond
  // them take no branch or the last one, as in the shader.
  const float mode = style.fx[0];
  v.colorFx = 0;
  for (int n = 1; n < kColorFxCount - 1; ++n)
    if (mode > float(n) - 0.5f && mode < float(n) + 0.5f) v.colorFx = n;
  if (mode > float(kColorFxCount - 1) - 0.5f) v.colorFx = kColorFxCount - 1;
  v.chase = style.fx[2] > 0.0f;
  v.glow = style.part == LinePart::kGlow;
  *variant = v;
  return true;
}

LineProgramSources lineProgramSources(const LineVariant* variant) {
  const char* vertex = shaderSource("line.vert");
  const char* fragment = shaderSource("line.frag");
  LineProgramSources s;
  if (!vertex || !fragment) return s;
  std::string defines = std::string(kLineStyleDefines) + kStyleListDefines;
  if (variant) defines += variant->defines();
  s.vertex = fx::withDefines(vertex, defines);
  s.fragmentBody = defines + fragment;
  return s;
}

bool buildLineProgram(fx::ShaderProgram& program, const LineVariant* variant) {
  const LineProgramSources s = lineProgramSources(variant);
  if (s.vertex.empty() || s.fragmentBody.empty()) return false;
  return fx::buildEffectProgram(program, s.fragmentBody.c_str(), s.vertex.c_str());
}
