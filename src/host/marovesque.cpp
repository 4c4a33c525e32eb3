#include "host/marovesque.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gpu/shader_sources.h"
#include "host/params.h"
#include "host/scene_request_build.h"
#include "slices/slice_source.h"

using fx::gl;

namespace {

constexpr float kMinFill = 0.001f;     // effective fill opacity below which no box is drawn
constexpr float kGlowOn = 0.001f;      // "Glow" at or below this has no glow size
constexpr float kPhaseWrap = 1024.0f;  // periods or cycles: keeps float phases precise
// Specialised line programs kept per instance. A frame needs one; a few cover a show that
// switches between looks; one who sweeps the options evicts the least recently used.
constexpr size_t kMaxLineVariants = 8;
constexpr int kDashShapes = 7;    // elements of "Dash Shape"
constexpr int kColorFxModes = 7;  // elements of "Color FX"
// Neighbour lists up to this long are compared without a loop in a specialised program (four
// covers every primitive of a four-sided slice). Loops cost llvmpipe dearly; so does every
// comparison written out, which every fragment runs.
constexpr int kMaxUnrolledNeighbours = 4;
constexpr int kLinesDashed[6][3] = {
    // outer, middle, inner for the elements of "Dashed Line"
    {0, 1, 0},  // Middle
    {1, 0, 0},  // Outer
    {0, 0, 1},  // Inner
    {1, 1, 1},  // All
    {0, 0, 0},  // None
    {1, 0, 1},  // Outer + Inner
};
// Beats per dash period for the elements 1..5 of "BPM Sync" (0 is "Off").
constexpr double kBeatsPerPeriod[6] = {0.0, 4.0, 2.0, 1.0, 0.5, 0.25};

float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

Rgba hsvToRgba(float h, float s, float v, float a) {
  const float f = (h - std::floor(h)) * 6.0f;
  const float i = std::floor(f);
  const float t = f - i;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * t);
  const float u = v * (1.0f - s * (1.0f - t));
  int sector = static_cast<int>(i) % 6;  // 6 only when h - floor(h) rounds up to 1
  if (sector < 0) sector += 6;           // NaN hue: any sector, the values are NaN anyway
  switch (sector) {
    case 0:
      return {v, u, p, a};
    case 1:
      return {q, v, p, a};
    case 2:
      return {p, v, u, a};
    case 3:
      return {p, q, v, a};
    case 4:
      return {u, p, v, a};
    default:
      return {v, p, q, a};
  }
}

int LineVariant::key() const {
  return (grid ? 1 : 0) | (arcs ? 1 : 0) << 1 | (neighbours + 1) << 2 | drawn << 5 | dashed << 8 |
         (dashShape + 1) << 11 | colorFx << 14 | (chase ? 1 : 0) << 17 | (glow ? 1 : 0) << 18;
}

std::string LineVariant::defines() const {
  char text[320];
  std::snprintf(text, sizeof text,
                "#define FX_VARIANT\n#define FX_GRID %d\n#define FX_ARCS %d\n"
                "#define FX_NEIGHBOURS (%d)\n#define FX_DRAWN %d\n#define FX_DASHED %d\n"
                "#define FX_DASH_SHAPE (%d)\n#define FX_COLOR_FX %d\n#define FX_CHASE %d\n"
                "#define FX_GLOW %d\n",
                grid ? 1 : 0, arcs ? 1 : 0, neighbours, drawn, dashed, dashShape, colorFx,
                chase ? 1 : 0, glow ? 1 : 0);
  return text;
}

bool chooseLineVariant(const float th[3], const float dash[4], const float dashOn[3],
                       const float glow[4], const float fx[4], const LineSceneTraits& scene,
                       LineVariant* variant) {
  LineVariant v;
  v.grid = scene.anyGrid;
  v.arcs = scene.anyArc;
  // Longer lists keep the loop: every comparison written out costs every fragment.
  v.neighbours = scene.maxNeighbours >= 0 && scene.maxNeighbours <= kMaxUnrolledNeighbours
                     ? scene.maxNeighbours
                     : -1;
  // The shader compares in float exactly as written here: the same branches are taken.
  v.drawn = 0;
  v.dashed = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(th[i] <= 0.01f)) v.drawn |= 1 << i;
    if (dashOn[i] > 0.5f) v.dashed |= 1 << i;
  }
  if (v.dashed != 0) {
    if (!(dash[2] > -1.5f && dash[2] < float(kDashShapes) - 0.5f)) return false;
    v.dashShape = int(dash[2] + 0.5f);  // int() truncates, as in the shader
  }
  // The colour effect is only ever compared with these bounds; values between or beyond
  // them take no branch or the last one, as in the shader.
  const float mode = fx[0];
  v.colorFx = 0;
  for (int n = 1; n < kColorFxModes - 1; ++n)
    if (mode > float(n) - 0.5f && mode < float(n) + 0.5f) v.colorFx = n;
  if (mode > float(kColorFxModes - 1) - 0.5f) v.colorFx = kColorFxModes - 1;
  v.chase = fx[2] > 0.0f;
  // Only an amount of exactly 0 turns the glow terms into exact zeros.
  v.glow = !(glow[0] == 0.0f);
  *variant = v;
  return true;
}

Marovesque::Marovesque() : fx::FxPlugin(kPluginDesc) {}

Marovesque::~Marovesque() = default;

Rgba Marovesque::colourOf(int row) const {
  return hsvToRgba(color(row, 0), color(row, 1), color(row, 2), color(row, 3));
}

bool Marovesque::onGlInit() {
  scene.createGpuObjects();  // a missing object only leaves its draw out
  const char* lineVertex = shaderSource("line.vert");
  const char* lineFragment = shaderSource("line.frag");
  const char* fillVertex = shaderSource("fill.vert");
  const char* fillFragment = shaderSource("fill.frag");
  if (!lineVertex || !lineFragment || !fillVertex || !fillFragment) return false;
  releaseLineVariants();
  if (!fx::buildEffectProgram(lineProgram.program, lineFragment, lineVertex)) return false;
  if (!fx::buildEffectProgram(fillProgram, fillFragment, fillVertex)) return false;
  locateLineUniforms(lineProgram);
  fillView = fillProgram.uniformLocation("uView");
  fillColour = fillProgram.uniformLocation("uFill");
  return true;
}

void Marovesque::locateLineUniforms(LineProgram& line) {
  fx::ShaderProgram& p = line.program;
  LineUniforms& u = line.uniforms;
  u.view = p.uniformLocation("uView");
  u.join = p.uniformLocation("uJoin");
  u.th = p.uniformLocation("uTh");
  u.di = p.uniformLocation("uDi");
  u.colO = p.uniformLocation("uColO");
  u.colM = p.uniformLocation("uColM");
  u.colI = p.uniformLocation("uColI");
  u.dash = p.uniformLocation("uDash");
  u.dashOn = p.uniformLocation("uDashOn");
  u.glow = p.uniformLocation("uGlow");
  u.fx = p.uniformLocation("uFx");
  u.chaseW = p.uniformLocation("uChaseW");
  u.reach = p.uniformLocation("uReach");
}

Marovesque::LineProgram* Marovesque::lineVariant(const LineVariant& variant) {
  const int key = variant.key();
  for (const std::unique_ptr<LineProgram>& line : lineVariants) {
    if (line->key != key) continue;
    line->lastUse = frameCount;
    return line->program.empty() ? nullptr : line.get();
  }
  if (lineVariants.size() >= kMaxLineVariants) {
    auto oldest =
        std::min_element(lineVariants.begin(), lineVariants.end(),
                         [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
    (*oldest)->program.release();
    lineVariants.erase(oldest);
  }
  // Built on first use, in the frame that needs it. A failed build stays in the cache as an
  // empty program, so it is not tried again every frame; the general program draws instead.
  auto line = std::make_unique<LineProgram>();
  line->key = key;
  line->lastUse = frameCount;
  const char* vertex = shaderSource("line.vert");
  const char* fragment = shaderSource("line.frag");
  const std::string defines = variant.defines();
  if (vertex && fragment &&
      fx::buildEffectProgram(line->program, (defines + fragment).c_str(),
                             fx::withDefines(vertex, defines).c_str()))
    locateLineUniforms(*line);
  LineProgram* built = line->program.empty() ? nullptr : line.get();
  lineVariants.push_back(std::move(line));
  return built;
}

void Marovesque::releaseLineVariants() {
  for (const std::unique_ptr<LineProgram>& line : lineVariants) line->program.release();
  lineVariants.clear();
}

void Marovesque::onGlDeinit() {
  scene.releaseGpuObjects();
  lineProgram.program.release();
  releaseLineVariants();
  fillProgram.release();
}

void Marovesque::onRender(const fx::FrameInfo& frame) {
  // A look chosen since the last frame is written before anything reads the values.
  checkLook(*this, lastLook);
  ++frameCount;

  SceneRequest request = buildSceneRequest(*this, kRowSlices, frame, SliceSource::instance());
  applyStyleFields(*this, request);
  scene.update(request);

  // Background: the input at "Source Mix", or transparent black.
  gl.Disable(GL_BLEND);
  if (value(kRowFrameOnly) > 0.5f || frame.inputTexture == 0) {
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  } else {
    fx::drawComposite(compositeProgram(), vertexArray(), frame.inputTexture, frame.maxU, frame.maxV,
                      value(kRowSourceMix));
  }

  // Everything after this is premultiplied and goes over what is there.
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  drawFill(frame);
  advancePhases(frame, request.dashPeriod);
  drawLines(frame, request);
  gl.Disable(GL_BLEND);
}

void Marovesque::drawFill(const fx::FrameInfo& frame) {
  const Rgba c = colourOf(kRowFillColor);
  const float opacity = c.a * value(kRowFillOpacity) * value(kRowFxOpacity);
  if (!(opacity > kMinFill)) return;
  gl.UseProgram(fillProgram.name());
  gl.Uniform2f(fillView, float(frame.viewportWidth), float(frame.viewportHeight));
  gl.Uniform4f(fillColour, c.r, c.g, c.b, opacity);
  scene.drawBoxes(fillProgram, 0.0f, kUnitTextureUnit);
}

void Marovesque::advancePhases(const fx::FrameInfo& frame, float dashPeriod) {
  const float speed = value(kRowDashSpeed);
  const int32_t sync = roundHalfAway(value(kRowBpmSync));
  if (sync >= 1 && sync <= 5) {
    // Locked to the host's beat: one period every 4, 2, 1, 1/2 or 1/4 beats; the speed only
    // gives the direction.
    const double periods = std::fmod(frame.beat / kBeatsPerPeriod[sync], double(kPhaseWrap));
    dashPhase = float(periods) * (speed < 0.0f ? -1.0f : 1.0f);
  } else {
    // "Dash Speed" is px per second along the outline.
    dashPhase = std::fmod(dashPhase + speed * frame.dt / dashPeriod, kPhaseWrap);
  }
  fxPhase = std::fmod(fxPhase + frame.dt * value(kRowColorFxSpeed) * 0.5f, kPhaseWrap);
  chasePosition = std::fmod(chasePosition + frame.dt * value(kRowChaseSpeed) * 0.5f + 16.0f, 1.0f);
  // A value that is not a number (a host may send one) must not stop the animation for good.
  dashPhase = finiteOr(dashPhase, 0.0f);
  fxPhase = finiteOr(fxPhase, 0.0f);
  chasePosition = finiteOr(chasePosition, 0.0f);
}

void Marovesque::drawLines(const fx::FrameInfo& frame, const SceneRequest& request) {
  const float dashPeriod = request.dashPeriod;
  const float speed = value(kRowDashSpeed);
  const float dash[4] = {value(kRowDashLength) / dashPeriod, dashPhase,
                         float(roundHalfAway(value(kRowDashShape))), speed < 0.0f ? 1.0f : -1.0f};
  const int32_t dashed = roundHalfAway(value(kRowDashedLine));
  const int* on = dashed >= 0 && dashed < 6 ? kLinesDashed[dashed] : kLinesDashed[4];
  const float dashOn[3] = {float(on[0]), float(on[1]), float(on[2])};
  const float glowAmount = value(kRowGlow);
  const float glowSize = glowAmount > kGlowOn ? value(kRowGlowSize) : 0.0f;
  const float glow[4] = {glowAmount, std::fmax(0.7f * glowSize, 0.5f), value(kRowBrightness),
                         value(kRowFxOpacity)};
  const float fx[4] = {float(roundHalfAway(value(kRowColorFx))), fxPhase,
                       value(kRowChaseLight) > 0.5f ? 1.0f : 0.0f, chasePosition};

  const float th[3] = {value(kRowOuterThickness), value(kRowMiddleThickness),
                       value(kRowInnerThickness)};
  LineSceneTraits traits;
  traits.anyGrid = scene.grid().griddedUnits > 0;
  traits.anyArc = scene.anyArc();
  traits.maxNeighbours = scene.grid().maxNeighbours;

  LineProgram* line = &lineProgram;
  LineVariant variant;
  if (chooseLineVariant(th, dash, dashOn, glow, fx, traits, &variant))
    if (LineProgram* built = lineVariant(variant)) line = built;

  gl.UseProgram(line->program.name());
  const LineUniforms& u = line->uniforms;
  gl.Uniform2f(u.view, float(frame.viewportWidth), float(frame.viewportHeight));
  gl.Uniform1i(u.join, roundHalfAway(value(kRowCornerJoin)));
  gl.Uniform3fv(u.th, 1, th);
  gl.Uniform3f(u.di, value(kRowOuterDistance), value(kRowMiddleDistance), value(kRowInnerDistance));
  const Rgba o = colourOf(kRowOuterColor), m = colourOf(kRowMiddleColor),
             i = colourOf(kRowInnerColor);
  gl.Uniform4f(u.colO, o.r, o.g, o.b, o.a);
  gl.Uniform4f(u.colM, m.r, m.g, m.b, m.a);
  gl.Uniform4f(u.colI, i.r, i.g, i.b, i.a);
  gl.Uniform4fv(u.dash, 1, dash);
  gl.Uniform3fv(u.dashOn, 1, dashOn);
  gl.Uniform4fv(u.glow, 1, glow);
  gl.Uniform4fv(u.fx, 1, fx);
  gl.Uniform1f(u.chaseW, value(kRowChaseWidth));
  gl.Uniform2f(u.reach, request.insideReach, request.outsideReach);
  scene.drawLines(line->program);
}
