// A scene for the line shader tests: real scene stages on the CPU (units, primitives, grid,
// dash numbers, packed edge records), uploaded into the GPU objects the way the scene builder
// does, and drawn with a line program and a line style.
#pragma once

#include <string>
#include <vector>

#include "gpu/gpu_objects.h"
#include "gpu/shader_program.h"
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

// The line program's per-frame uniforms (meanings as in line.frag).
struct LineStyle {
  float th[3] = {4, 3, 2};   // outer, middle, inner thickness, px
  float di[3] = {0, 6, 12};  // depth of each line's outer edge, px
  float colO[4] = {1, 0, 0, 1};
  float colM[4] = {0, 1, 0, 1};
  float colI[4] = {0, 0, 1, 1};
  float dash[4] = {0.5f, 0, 0, -1};  // fraction, phase, shape, direction
  float dashOn[3] = {0, 0, 0};
  float glow[4] = {0, 0.5f, 1, 1};  // amount, sigma, brightness, opacity
  float fx[4] = {0, 0, 0, 0};
  float chaseW = 0.2f;
  int join = 0;
  float reach[2] = {0, 0};  // the frame's inside and outside reach before rounding, px; 0: none
};

class GpuScene {
 public:
  ~GpuScene() { release(); }
  // Runs the CPU stages and uploads; false when a GPU object could not be made.
  bool build(const SceneSpec& spec);
  void release();
  // Binds the scene's textures to units 0, 1, 5, 6, 7, sets the program's samplers, the
  // fragment mapping (viewport at the window origin, scale 1) and the style, and draws one
  // quad per primitive. The program must be in use.
  void draw(fx::ShaderProgram& program, const LineStyle& style, int viewWidth, int viewHeight);

  UnitList units;
  PrimitiveSet prims;
  AccelGrid grid;
  DashNumbers dashes;
  std::vector<float> edgeTexels;
  std::vector<float> unitValues;
  float insideReach = 0;  // quantised, px
  float outsideReach = 0;

 private:
  fx::GpuTexture edgeTex_, unitTex_, gridTex_, cellTex_, listTex_;
  fx::InstanceBuffer edgeInstances_;
};

// The real line program, or the same fragment body with `main` replaced by testMain (which
// may call fxEdge and must write oCol); defines (a specialised program's switches) go in
// front of the fragment body and after the vertex stage's version line.
bool buildLineProgram(fx::ShaderProgram& program, std::string* log,
                      const std::string& testMain = std::string(),
                      const std::string& defines = std::string());

// A hw x hh half-size rectangle around (cx, cy) turned by angle (radians), counter-clockwise.
Loop rotatedRect(float cx, float cy, float hw, float hh, float angle);

// Distance from p to a primitive (segment or arc piece), px; exact.
float distanceToPrimitive(const PrimitiveRecord& prim, Vec2 p);

}  // namespace shading_test
