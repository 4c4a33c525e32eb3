// A scene for the line shader tests: real scene stages on the CPU (units, primitives, grid,
// dash numbers, packed edge records), uploaded by the effect's own SceneGpu and drawn by its
// own line draw (drawLineQuads) with a line program and a line style.
#pragma once

#include <string>
#include <vector>

#include "gpu/shader_program.h"
#include "render/line_program.h"
#include "render/line_style.h"
#include "render/scene_gpu.h"
#include "scene/accel_grid.h"
#include "scene/dash_layout.h"
#include "scene/edge_records.h"
#include "scene/primitives.h"
#include "scene/unit_merge.h"

namespace shading_test {

struct SceneSpec {
  std::vector<Loop> loops;  // output px, y up, any orientation
  int joinMode = 0;         // 2 merges touching loops
  float cornerRadius = 0;   // px
  float insideReach = 24;   // px, before quantising
  float outsideReach = 8;   // px, before quantising
  float dashPeriod = 40;    // px
  int dashFit = kDashPerSide;
};

// The effect's line style with the tests' defaults: solid outer (red, 0..4 px deep), middle
// (green, 6..9) and inner (blue, 12..14) lines, no glow, dashes half a period long.
struct TestStyle : ::LineStyle {
  TestStyle() {
    th[0] = 4, th[1] = 3, th[2] = 2;
    di[0] = 0, di[1] = 6, di[2] = 12;
    colour[0] = {1, 0, 0, 1};
    colour[1] = {0, 1, 0, 1};
    colour[2] = {0, 0, 1, 1};
  }
};

class GpuScene {
 public:
  ~GpuScene() { release(); }
  // Runs the CPU stages and uploads; false when a GPU object could not be made.
  bool build(const SceneSpec& spec);
  void release();
  // The effect's line draw with `program`, over a viewport of viewWidth x viewHeight px at
  // the window origin (mapping scale 1).
  void draw(fx::ShaderProgram& program, const ::LineStyle& style, int viewWidth, int viewHeight);
  // The same for the primitives [first, first + count) only.
  void draw(fx::ShaderProgram& program, const ::LineStyle& style, int viewWidth, int viewHeight,
            int first, int count);

  UnitList units;
  PrimitiveSet prims;
  AccelGrid grid;
  DashNumbers dashes;
  std::vector<float> edgeTexels;
  std::vector<float> unitValues;
  float insideReach = 0;  // quantised, px
  float outsideReach = 0;

 private:
  SceneGpu gpu_;
};

// The effect's line program (general, or the variant given), or the same with `main` replaced
// by testMain (which may call fxEdge and must write oCol).
bool buildLineProgram(fx::ShaderProgram& program, std::string* log,
                      const std::string& testMain = std::string(),
                      const LineVariant* variant = nullptr);

// A hw x hh half-size rectangle around (cx, cy) turned by angle (radians), counter-clockwise.
Loop rotatedRect(float cx, float cy, float hw, float hh, float angle);

// Distance from p to a primitive (segment or arc piece), px; exact.
float distanceToPrimitive(const PrimitiveRecord& prim, Vec2 p);

}  // namespace shading_test
