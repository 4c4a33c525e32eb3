#include "test_scene.h"

#include <algorithm>
#include <cmath>

#include "hostlib/gl_test_fixture.h"
#include "scene/scene_builder.h"

using fx::gl;

namespace shading_test {

namespace {

void setUniform(fx::ShaderProgram& p, const char* name, const float* v, int n) {
  const GLint at = p.uniformLocation(name);
  if (n == 1) gl.Uniform1f(at, v[0]);
  if (n == 2) gl.Uniform2f(at, v[0], v[1]);
  if (n == 3) gl.Uniform3f(at, v[0], v[1], v[2]);
  if (n == 4) gl.Uniform4f(at, v[0], v[1], v[2], v[3]);
}

}  // namespace

bool GpuScene::build(const SceneSpec& spec) {
  release();
  mergeUnits(spec.loops, spec.joinMode, units);
  buildPrimitives(units, spec.cornerRadius, prims);
  buildUnitValues(prims.units.size(), unitValues);
  insideReach = quantiseReach(spec.insideReach);
  outsideReach = quantiseReach(spec.outsideReach);
  buildGrid(prims, insideReach, outsideReach, grid);
  fitDashes(prims, spec.dashPeriod, spec.dashFit, dashes);
  packEdgeRecords(prims, grid, dashes, edgeTexels);

  bool ok = edgeInstances_.setup({4, 4, 4}, 1);
  static_assert(sizeof(EdgeInstance) == 12 * sizeof(float), "three vec4 attributes");
  edgeInstances_.upload(reinterpret_cast<const float*>(grid.instances.data()),
                        static_cast<int>(grid.instances.size()));
  ok = ok && edgeTex_.create(kEdgeTextureWidth, kEdgeTextureHeight, GL_RGBA32F, GL_NEAREST,
                             GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT);
  edgeTex_.rewriteRows(edgeRowsUsed(prims.prims.size()), edgeTexels.data(), GL_RGBA, GL_FLOAT);
  ok = ok && unitTex_.create(fx::kDataTextureWidth, 4, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE,
                             nullptr, GL_RGBA, GL_FLOAT);
  unitTex_.rewrite(unitValues.data(), GL_RGBA, GL_FLOAT);
  ok = ok && uploadGridTextures(grid, gridTex_, cellTex_, listTex_);
  return ok;
}

void GpuScene::release() {
  edgeInstances_.release();
  edgeTex_.release();
  unitTex_.release();
  gridTex_.release();
  cellTex_.release();
  listTex_.release();
}

void GpuScene::draw(fx::ShaderProgram& program, const LineStyle& s, int viewWidth, int viewHeight) {
  if (edgeInstances_.instanceCount <= 0) return;
  fx::bindTextureUnit(0, edgeTex_.name);
  fx::bindTextureUnit(1, unitTex_.name);
  fx::bindTextureUnit(5, gridTex_.name);
  fx::bindTextureUnit(6, cellTex_.name);
  fx::bindTextureUnit(7, listTex_.name);
  gl.Uniform1i(program.uniformLocation("uEdgeTex"), 0);
  gl.Uniform1i(program.uniformLocation("uUnitTex"), 1);
  gl.Uniform1i(program.uniformLocation("uGridTex"), 5);
  gl.Uniform1i(program.uniformLocation("uCellTex"), 6);
  gl.Uniform1i(program.uniformLocation("uListTex"), 7);
  gl.Uniform2f(program.uniformLocation("uView"), static_cast<float>(viewWidth),
               static_cast<float>(viewHeight));
  gl.Uniform2f(program.uniformLocation("uFragOrg"), 0.0f, 0.0f);
  gl.Uniform2f(program.uniformLocation("uFragScale"), 1.0f, 1.0f);
  gl.Uniform1i(program.uniformLocation("uJoin"), s.join);
  setUniform(program, "uTh", s.th, 3);
  setUniform(program, "uDi", s.di, 3);
  setUniform(program, "uColO", s.colO, 4);
  setUniform(program, "uColM", s.colM, 4);
  setUniform(program, "uColI", s.colI, 4);
  setUniform(program, "uDash", s.dash, 4);
  setUniform(program, "uDashOn", s.dashOn, 3);
  setUniform(program, "uGlow", s.glow, 4);
  setUniform(program, "uFx", s.fx, 4);
  setUniform(program, "uChaseW", &s.chaseW, 1);
  setUniform(program, "uReach", s.reach, 2);
  gl.BindVertexArray(edgeInstances_.vertexArray);
  gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, edgeInstances_.instanceCount);
  gl.BindVertexArray(0);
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
                      const std::string& defines) {
  std::string body = gl_test::shaderText("line.frag");
  if (!testMain.empty()) {
    // The real colouring main becomes an unused function; the test's main replaces it.
    body = "#define main fxColourMain\n" + body + "\n#undef main\n" + testMain;
  }
  return gl_test::buildProgram(program, defines + body, "line.vert", log, defines);
}

float distanceToPrimitive(const PrimitiveRecord& prim, Vec2 p) {
  const double px = p.x, py = p.y;
  const double ax = prim.a.x, ay = prim.a.y, bx = prim.b.x, by = prim.b.y;
  const double da = std::hypot(px - ax, py - ay), db = std::hypot(px - bx, py - by);
  if (prim.arc) {
    const double cx = prim.centre.x, cy = prim.centre.y, w = prim.turn;
    const double vx = px - cx, vy = py - cy;
    const double c1 = w * ((ax - cx) * vy - (ay - cy) * vx);
    const double c2 = w * (vx * (by - cy) - vy * (bx - cx));
    if (c1 >= 0 && c2 >= 0) return static_cast<float>(std::fabs(std::hypot(vx, vy) - prim.radius));
    return static_cast<float>(std::min(da, db));
  }
  const double abx = bx - ax, aby = by - ay;
  const double l2 = std::max(abx * abx + aby * aby, 1e-12);
  const double t = std::clamp(((px - ax) * abx + (py - ay) * aby) / l2, 0.0, 1.0);
  return static_cast<float>(std::hypot(px - ax - abx * t, py - ay - aby * t));
}

}  // namespace shading_test
