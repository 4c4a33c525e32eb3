/*
 * Turns a list of loops into a drawable line scene and gives the tests exact geometry to check the
 * pixels against. Each stage of a build reads the results of the earlier ones, and a draw takes
 * its default primitive count from those same lists, so a build must come first.
 */
#include "test_scene.h"

#include <algorithm>
#include <cmath>

#include "hostlib/gl_test_fixture.h"
#include "render/line_pass.h"

using fx::gl;

namespace shading_test {

bool GpuScene::build(const SceneSpec& spec) {
  release();
  mergeUnits(spec.loops, spec.joinMode, units);
  buildPrimitives(units, spec.cornerRadius, prims);
  buildUnitValues(prims.units.size(), unitValues);
  // Quantised before the grid is built, so the grid and the tests that read these fields use the
  // same reaches.
  insideReach = quantiseReach(spec.insideReach);
  outsideReach = quantiseReach(spec.outsideReach);
  buildGrid(prims, insideReach, outsideReach, grid);
  fitDashes(prims, spec.dashPeriod, spec.dashFit, dashes);
  packEdgeRecords(prims, grid, dashes, edgeTexels);

  bool ok = gpu_.create();
  gpu_.uploadGeometry({}, unitValues);
  // The upload stands left of && so that it runs even when creation failed.
  ok = gpu_.uploadGrid(grid) && ok;
  gpu_.uploadEdges(edgeTexels, prims.prims.size());
  return ok;
}

// Only the GPU side goes; the CPU lists stay readable.
void GpuScene::release() { gpu_.release(); }

void GpuScene::draw(fx::ShaderProgram& program, const ::LineStyle& style, int viewWidth,
                    int viewHeight) {
  draw(program, style, viewWidth, viewHeight, 0, static_cast<int>(prims.prims.size()));
}

void GpuScene::draw(fx::ShaderProgram& program, const ::LineStyle& style, int viewWidth,
                    int viewHeight, int first, int count) {
  FrameMapping mapping;
  mapping.viewWidth = static_cast<float>(viewWidth);
  mapping.viewHeight = static_cast<float>(viewHeight);
  drawLineQuads(program, gpu_, style, mapping, first, count);
  gl.ActiveTexture(GL_TEXTURE0);
}

Loop rotatedRect(float cx, float cy, float hw, float hh, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Loop loop;
  const float k[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (const auto& p : k) loop.push_back({cx + p[0] * c - p[1] * s, cy + p[0] * s + p[1] * c});
  return loop;
}

bool buildLineProgram(fx::ShaderProgram& program, std::string* log, const std::string& testMain,
                      const LineVariant* variant) {
  const LineProgramSources sources = lineProgramSources(variant);
  std::string body = sources.fragmentBody;
  // The #undef comes before testMain, so its main keeps its name and is the entry point.
  if (!testMain.empty()) {
    // The real colouring main becomes an unused function; the test's main replaces it.
    body = "#define main fxColourMain\n" + body + "\n#undef main\n" + testMain;
  }
  return gl_test::buildProgramFromSource(program, body, sources.vertex, log);
}

float distanceToPrimitive(const PrimitiveRecord& prim, Vec2 p) {
  const double px = p.x, py = p.y;
  const double ax = prim.a.x, ay = prim.a.y, bx = prim.b.x, by = prim.b.y;
  const double da = std::hypot(px - ax, py - ay), db = std::hypot(px - bx, py - by);
  if (prim.arc) {
    const double cx = prim.centre.x, cy = prim.centre.y, w = prim.turn;
    const double vx = px - cx, vy = py - cy;
    // Both products are non-negative when p's direction from the centre lies between a and b along
    // the turn. With centre (0,0), radius 1, a (1,0), b (0,1), turn 1 and p (2,2), both are 2 and
    // the distance is 2.83 - 1 = 1.83.
    const double c1 = w * ((ax - cx) * vy - (ay - cy) * vx);
    const double c2 = w * (vx * (by - cy) - vy * (bx - cx));
    if (c1 >= 0 && c2 >= 0) return static_cast<float>(std::fabs(std::hypot(vx, vy) - prim.radius));
    return static_cast<float>(std::min(da, db));
  }
  const double abx = bx - ax, aby = by - ay;
  // The floor avoids dividing by zero when a equals b; t is then 0 and the distance is to a.
  const double l2 = std::max(abx * abx + aby * aby, 1e-12);
  const double t = std::clamp(((px - ax) * abx + (py - ay) * aby) / l2, 0.0, 1.0);
  return static_cast<float>(std::hypot(px - ax - abx * t, py - ay - aby * t));
}

}  // namespace shading_test
