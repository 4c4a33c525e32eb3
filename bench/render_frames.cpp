// Frame cost at 1920 x 1080 on the machine's OpenGL (llvmpipe here), with the default look.
//
// Frame/*: whole frames through the module as a host drives it (plugMain, code 17), for the
// full frame, a 4 x 2 grid, a real host screen setup (151 slices) and a generated setup of
// 1024 small rotated slices; and pairs with square and rounded corners ("Corner Radius"). Every
// iteration also draws a bare copy of the input into the same framebuffer with the composite
// program (the effect's background draw alone), so each row carries its own reference: counters
// frame_ms and copy_ms are medians, x_copy their ratio.
//
// Lines/*: the line draw alone (its glow part, then its lines part), in this process with the
// real scene stages and the line programs the effect would choose for the default look
// (specialised for the scene), once with
// the neighbour lists and grids the scene builder makes ("lists") and once with every unit
// turned into a one-cell grid that lists all its primitives ("brute"), so that every fragment
// tests every primitive of its unit. Counters: lines_ms (wall) and cpu_ms (process CPU time,
// llvmpipe's threads included), medians.
//
// Update/Unchanged: SceneBuilder::update on a frame with nothing to rebuild.
//
// Frame/RealSetup151/3840x2160, Frame/RealSetup151/FourInstances and the frame rows' counters
// fragments and reach_px: see "Figures that carry to other GPUs" below.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gpu/gl_table.h"
#include "gpu/gpu_objects.h"
#include "gpu/shader_program.h"
#include "gpu/shader_sources.h"
#include "host/params.h"
#include "hostlib/frame_counters.h"
#include "hostlib/gl_host.h"
#include "hostlib/host.h"
#include "picture_check.h"
#include "render/composite.h"
#include "render/line_pass.h"
#include "render/line_program.h"
#include "render/scene_gpu.h"
#include "scene/scene_builder.h"
#include "scene/scene_geometry.h"
#include "scene_values.h"
#include "slices/screen_setup.h"
#include "slices/slice_source.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fx::gl;

constexpr int kWidth = 1920;  // output px
constexpr int kHeight = 1080;

const std::string kRealSetup =
    std::string(MAROVESQUE_SHARED_SETUPS) + "/dramamine__bermuda__LD_Camp_Final.xml";
const std::string kDemoSetup = std::string(MAROVESQUE_SOURCE_DIR) + "/examples/demo_stage.xml";

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// 1024 rectangles of 44 x 22 composition px on a 32 x 32 lattice over a 1920 x 1080
// composition, each turned by its own angle (composition px, y down).
std::string generatedSetupXml() {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Generated\">\n"
      << "<versionInfo name=\"Resolume Arena\" majorVersion=\"7\" minorVersion=\"13\" "
         "microVersion=\"2\" revision=\"1\"/>\n<ScreenSetup name=\"ScreenSetup\">\n"
      << "<Params name=\"ScreenSetupParams\"/>\n"
      << "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n"
      << "<screens>\n<Screen name=\"Grid\" uniqueId=\"1\">\n<Params name=\"Params\">\n"
      << "<Param name=\"Name\" T=\"STRING\" default=\"\" value=\"Grid\"/>\n"
      << "<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n</Params>\n<layers>\n";
  for (int k = 0; k < 1024; ++k) {
    const float cx = 30.0f + 60.0f * float(k % 32), cy = 17.0f + 33.75f * float(k / 32);
    const float angle = 0.37f * float(k), c = std::cos(angle), s = std::sin(angle);
    const float hx[4] = {-22, 22, 22, -22}, hy[4] = {-11, -11, 11, 11};
    float x[4], y[4];
    for (int i = 0; i < 4; ++i) {
      x[i] = cx + c * hx[i] - s * hy[i];
      y[i] = cy + s * hx[i] + c * hy[i];
    }
    xml << "<Polygon uniqueId=\"" << 10 + k << "\" IsVirgin=\"0\">\n<Params name=\"Common\">\n"
        << "<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"Tile " << k << "\"/>\n"
        << "<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n</Params>\n"
        << "<InputRect orientation=\"0\">\n";
    const float x0 = *std::min_element(x, x + 4), x1 = *std::max_element(x, x + 4);
    const float y0 = *std::min_element(y, y + 4), y1 = *std::max_element(y, y + 4);
    xml << "<v x=\"" << x0 << "\" y=\"" << y0 << "\"/><v x=\"" << x1 << "\" y=\"" << y0
        << "\"/><v x=\"" << x1 << "\" y=\"" << y1 << "\"/><v x=\"" << x0 << "\" y=\"" << y1
        << "\"/>\n</InputRect>\n<InputContour closed=\"1\">\n<points>\n";
    for (int i = 0; i < 4; ++i) xml << "<v x=\"" << x[i] << "\" y=\"" << y[i] << "\"/>\n";
    xml << "</points>\n<segments>LLLL</segments>\n</InputContour>\n</Polygon>\n";
  }
  xml << "</layers>\n</Screen>\n</screens>\n</ScreenSetup>\n</XmlState>\n";
  return xml.str();
}

// Everything the benchmarks share: one context, the module with its parameter list, the
// 1080p input and host framebuffer, the copy program, the generated setup on disk.
struct World {
  hostlib::GlContext context;
  std::unique_ptr<hostlib::Module> module;
  std::vector<hostlib::ParamInfo> params;
  hostlib::InputTexture input;
  hostlib::HostFramebuffer target;
  fx::ShaderProgram copyProgram;
  GLuint copyVertexArray = 0;
  fs::path folder;
  std::string generatedSetup;
  std::string error;

  bool open() {
    if (!context.create(&error)) return false;
    hostlib::Image picture;
    hostlib::makePattern("checker", kWidth, kHeight, &picture);
    if (!input.create(picture) || !target.create(kWidth, kHeight)) {
      error = "textures";
      return false;
    }
    module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error);
    if (!module || hostlib::failed(module->initialise())) return false;
    params = module->parameters();
    if (!fx::loadGlTable() || !fx::buildCompositeProgram(copyProgram)) {
      error = "copy program";
      return false;
    }
    gl.GenVertexArrays(1, &copyVertexArray);
    folder = fs::temp_directory_path() / ("marovesque_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    generatedSetup = (folder / "generated_1024.xml").string();
    std::ofstream(generatedSetup, std::ios::binary) << generatedSetupXml();
    return true;
  }

  int index(const std::string& name) const {
    for (const hostlib::ParamInfo& p : params)
      if (p.name == name) return int(p.index);
    return -1;
  }
  float defaultOf(const std::string& name) const {
    const int i = index(name);
    return i < 0 ? 0.0f : params[size_t(i)].defaultValue;
  }

  // The bare copy of the input: the composite draw with nothing else.
  void copy() {
    target.bind();
    gl.Disable(GL_BLEND);
    fx::drawComposite(copyProgram, copyVertexArray, input.name,
                      float(input.width) / float(input.hardwareWidth),
                      float(input.height) / float(input.hardwareHeight), 1.0f);
    gl.UseProgram(0);
    gl.BindVertexArray(0);
  }
};

World& world() {
  static World* w = [] {
    World* created = new World();
    if (!created->open()) std::fprintf(stderr, "bench: %s\n", created->error.c_str());
    return created;
  }();
  return *w;
}

// ---- Whole frames through the module ----

struct FrameCase {
  const char* name;
  int slices;  // element value of "Slices"
  bool generated;
  bool real;
  bool demo = false;    // the demo stage (examples/demo_stage.xml)
  int gridColumns = 4;  // "Grid Columns", "Grid Rows"
  int gridRows = 2;
  float cornerRadius = 0.0f;  // "Corner Radius", px
  bool joined = false;        // "Join Borders"
};

// Frames until the file's slices replace the whole-frame fallback: the watcher reads on its
// own thread. A probe instance with a still style compares against its full-frame picture.
bool waitForSlices(World& w, const std::string& presetFile) {
  hostlib::Image black;
  hostlib::makePattern("black", 192, 108, &black);
  hostlib::InputTexture probeInput;
  hostlib::HostFramebuffer probeTarget;
  if (!probeInput.create(black) || !probeTarget.create(192, 108)) return false;
  bool shown = false;
  {
    auto probe = w.module->instantiate(hostlib::viewportOf(probeTarget));
    if (!probe) return false;
    probe->setFloat(uint32_t(w.index("Dashed Line")), 4);  // None
    probe->setFloat(uint32_t(w.index("Glow")), 0);
    probe->setFloat(uint32_t(w.index("Slices")), 2);  // Full Frame
    probe->setText(uint32_t(w.index("Preset File")), presetFile.c_str());
    hostlib::processFrame(*probe, &probeInput, probeTarget);
    const hostlib::Image fallback = probeTarget.read();
    probe->setFloat(uint32_t(w.index("Slices")), 0);  // Advanced Output
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!shown && Clock::now() < deadline) {
      hostlib::processFrame(*probe, &probeInput, probeTarget);
      shown = !(probeTarget.read() == fallback);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  probeInput.release();
  probeTarget.release();
  return shown;
}

// Counters that do not depend on this machine's speed, for a frame row (see "Figures that
// carry to other GPUs" below).
void addFrameFigures(benchmark::State& state, World& w, const hostlib::Instance& instance,
                     const hostlib::InputTexture& input, const hostlib::HostFramebuffer& target,
                     const std::string& setupFile, const std::string& rowName);

void BM_Frame(benchmark::State& state, FrameCase c) {
  World& w = world();
  if (!w.module) return state.SkipWithError(w.error.c_str());
  std::string file;
  if (c.real) file = kRealSetup;
  if (c.generated) file = w.generatedSetup;
  if (c.demo) file = kDemoSetup;
  if ((c.real || c.demo) && !fs::is_regular_file(file))
    return state.SkipWithError("the shared host setups are not present");
  auto instance = w.module->instantiate(hostlib::viewportOf(w.target));
  if (!instance) return state.SkipWithError("instance refused");
  instance->setFloat(uint32_t(w.index("Slices")), float(c.slices));
  instance->setFloat(uint32_t(w.index("Grid Columns")), float(c.gridColumns));
  instance->setFloat(uint32_t(w.index("Grid Rows")), float(c.gridRows));
  instance->setFloat(uint32_t(w.index("Corner Radius")), c.cornerRadius);
  instance->setFloat(uint32_t(w.index("Join Borders")), c.joined ? 1.0f : 0.0f);
  instance->setText(uint32_t(w.index("Preset File")), file.c_str());
  if (!file.empty() && !waitForSlices(w, file))
    return state.SkipWithError("the slices never reached the picture");
  // The first frames build the programs and the scene.
  for (int i = 0; i < 2; ++i) hostlib::processFrame(*instance, &w.input, w.target);
  hostlib::glFinishAll();
  addFrameFigures(state, w, *instance, w.input, w.target, file, c.name);

  std::vector<double> frameMs, copyMs;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    hostlib::processFrame(*instance, &w.input, w.target);
    hostlib::glFinishAll();  // llvmpipe draws at the finish: the time includes the pixels
    const double ms = msSince(start);
    frameMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    const Clock::time_point copyStart = Clock::now();
    w.copy();
    hostlib::glFinishAll();
    copyMs.push_back(msSince(copyStart));
  }
  const double f = median(frameMs), cp = median(copyMs);
  state.counters["frame_ms"] = f;
  state.counters["copy_ms"] = cp;
  state.counters["x_copy"] = cp > 0 ? f / cp : 0.0;
  instance.reset();
}

// ---- The line draw alone, lists and grids against brute force ----

std::shared_ptr<const SliceSnapshot> snapshotOf(const std::string& path) {
  std::string text;
  ScreenSetupContent content;
  auto snapshot = std::make_shared<SliceSnapshot>();
  if (!readWholeFile(path, text, SliceSource::kMaxFileBytes) || !parseScreenSetup(text, content))
    return nullptr;
  snapshot->slices = content.slices;
  snapshot->compWidth = content.compWidth;
  snapshot->compHeight = content.compHeight;
  snapshot->screenCount = content.screenCount;
  snapshot->sourcePath = path;
  snapshot->version = 2;
  return snapshot;
}

// The scene request of the default look for a setup file's slices.
SceneRequest defaultRequest(const World& w, bool joined = false, float cornerRadius = -1.0f) {
  SliceRowValues rows;
  rows.slices = 0;  // Advanced Output
  SceneRequest request = makeSceneRequest(rows, kWidth, kHeight);
  StyleRowValues style;
  const char* th[3] = {"Outer Thickness", "Middle Thickness", "Inner Thickness"};
  const char* di[3] = {"Outer Distance", "Middle Distance", "Inner Distance"};
  for (int i = 0; i < 3; ++i) {
    style.thickness[i] = w.defaultOf(th[i]);
    style.distance[i] = w.defaultOf(di[i]);
  }
  style.dashLength = w.defaultOf("Dash Length");
  style.dashGap = w.defaultOf("Dash Gap");
  style.dashFit = w.defaultOf("Dash Fit");
  style.joinBorders = joined ? 1.0f : w.defaultOf("Join Borders");
  style.cornerRadius = cornerRadius >= 0.0f ? cornerRadius : w.defaultOf("Corner Radius");
  style.glow = w.defaultOf("Glow");
  style.glowSize = w.defaultOf("Glow Size");
  applyStyleRows(style, request);
  return request;
}

// Every unit becomes a grid of one cell listing all of its primitives: the line shader's
// grid path then compares each fragment with every primitive of the unit.
void bruteForceGrid(const PrimitiveSet& set, AccelGrid& grid) {
  const size_t units = set.units.size();
  grid.gridRecords.assign(size_t(kGridRecordFloats), 0.0f);
  grid.cells.assign(units * 2, 0.0f);
  grid.lists.clear();
  for (size_t u = 0; u < units; ++u) {
    const UnitRecord& r = set.units[u];
    float* g = &grid.gridRecords[u * 8];
    g[0] = r.minX - 1e5f;
    g[1] = r.minY - 1e5f;
    g[2] = 1e-7f;  // 1 / cell size: one cell far larger than any output
    g[3] = 1;      // columns
    g[4] = 1;      // rows
    g[5] = float(u);
    grid.cells[u * 2] = float(grid.lists.size());
    for (size_t k = 0; k < set.prims.size(); ++k)
      if (size_t(set.prims[k].unit) == u) grid.lists.push_back(float(k));
    grid.cells[u * 2 + 1] = float(grid.lists.size()) - grid.cells[u * 2];
  }
  grid.griddedUnits = int(units);
}

class LinePass {
 public:
  bool build(const World& w, const SceneRequest& request, const SliceSnapshot* snapshot,
             bool bruteForce) {
    buildSceneGeometry(request, snapshot, geometry_);
    ::buildGrid(geometry_.prims, quantiseReach(request.insideReach),
                quantiseReach(request.outsideReach), grid_);
    buildSceneStyle(geometry_, grid_, request.dashPeriod, request.dashFit, style_);
    if (bruteForce) bruteForceGrid(geometry_.prims, grid_);
    lineStyle_ = defaultStyle(w, request);
    const LineSceneTraits traits = lineSceneTraits(geometry_.prims, grid_);
    // The programs the effect would draw with, glow part and lines part: specialised for the
    // frame when they can be.
    glowStyle_ = linePartStyle(lineStyle_, LinePart::kGlow);
    linesStyle_ = linePartStyle(lineStyle_, LinePart::kLines);
    LineVariant glowVariant, linesVariant;
    const bool glowSpecial = chooseLineVariant(glowStyle_, traits, &glowVariant);
    const bool linesSpecial = chooseLineVariant(linesStyle_, traits, &linesVariant);
    // As the effect builds them: with the records this context takes flat.
    const LineProgramLimits limits = queryLineProgramLimits();
    fitLineVariant(limits, &glowVariant);
    fitLineVariant(limits, &linesVariant);
    bool ok = gpu_.create();
    gpu_.uploadGeometry(geometry_.boxInstances, geometry_.unitValues);
    ok = ok && gpu_.uploadGrid(grid_);
    gpu_.uploadEdges(style_.edgeTexels, geometry_.prims.prims.size());
    ok = ok && buildLineProgram(glowProgram_, glowSpecial ? &glowVariant : nullptr);
    ok = ok && buildLineProgram(program_, linesSpecial ? &linesVariant : nullptr);
    mapping_.viewWidth = float(kWidth);
    mapping_.viewHeight = float(kHeight);
    return ok;
  }

  void draw(const World& w) {
    w.target.bind();
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (!(lineStyle_.glow[0] == 0.0f)) drawLineQuads(glowProgram_, gpu_, glowStyle_, mapping_);
    drawLineQuads(program_, gpu_, linesStyle_, mapping_);
    gl.UseProgram(0);
    gl.Disable(GL_BLEND);
    gl.ActiveTexture(GL_TEXTURE0);
  }

  void release() {
    gpu_.release();
    glowProgram_.release();
    program_.release();
  }

  int primitives() const { return int(geometry_.prims.prims.size()); }
  int units() const { return int(geometry_.prims.units.size()); }

 private:
  // The default look's line style, as the effect computes it from the parameters.
  static LineStyle defaultStyle(const World& w, const SceneRequest& request) {
    LineStyle s;
    s.th[0] = w.defaultOf("Outer Thickness");
    s.th[1] = w.defaultOf("Middle Thickness");
    s.th[2] = w.defaultOf("Inner Thickness");
    s.di[0] = w.defaultOf("Outer Distance");
    s.di[1] = w.defaultOf("Middle Distance");
    s.di[2] = w.defaultOf("Inner Distance");
    const char* colours[3] = {"Outer Color", "Middle Color", "Inner Color"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = colours[i];
      s.colour[i] = hsvToRgba(w.defaultOf(name), w.defaultOf(name + "_saturation"),
                              w.defaultOf(name + "_brightness"), w.defaultOf(name + "_alpha"));
    }
    const float speed = w.defaultOf("Dash Speed");
    s.dash[0] = w.defaultOf("Dash Length") / request.dashPeriod;
    s.dash[1] = 0.0f;
    s.dash[2] = w.defaultOf("Dash Shape");
    s.dash[3] = speed < 0.0f ? 1.0f : -1.0f;
    s.dashOn[0] = 0.0f;  // "Dashed Line" = Middle
    s.dashOn[1] = 1.0f;
    s.dashOn[2] = 0.0f;
    const float glow = w.defaultOf("Glow");
    s.glow[0] = glow;
    s.glow[1] = glowExtent(glow, w.defaultOf("Glow Size")).sigma;
    s.glow[2] = w.defaultOf("Brightness");
    s.glow[3] = w.defaultOf("FX Opacity");
    s.fx[0] = w.defaultOf("Color FX");
    s.fx[1] = 0.0f;
    s.fx[2] = w.defaultOf("Chase Light");
    s.fx[3] = 0.0f;
    s.chaseWidth = w.defaultOf("Chase Width");
    s.join = int(std::lround(w.defaultOf("Corner Join")));
    s.reach[0] = request.insideReach;
    s.reach[1] = request.outsideReach;
    return s;
  }

  LineStyle lineStyle_;
  LineStyle glowStyle_;   // the glow part's record
  LineStyle linesStyle_;  // the lines part's record
  FrameMapping mapping_;
  SceneGeometry geometry_;
  AccelGrid grid_;
  SceneStyle style_;
  SceneGpu gpu_;
  fx::ShaderProgram glowProgram_;
  fx::ShaderProgram program_;
};

enum class LineSetup { kReal, kGenerated, kDemo };

void BM_Lines(benchmark::State& state, LineSetup setup, bool joined, float cornerRadius,
              bool bruteForce) {
  World& w = world();
  if (!w.module) return state.SkipWithError(w.error.c_str());
  const std::string file = setup == LineSetup::kReal        ? kRealSetup
                           : setup == LineSetup::kGenerated ? w.generatedSetup
                                                            : kDemoSetup;
  if (!fs::is_regular_file(file))
    return state.SkipWithError("the shared host setups are not present");
  const auto snapshot = snapshotOf(file);
  if (!snapshot) return state.SkipWithError("setup unreadable");
  LinePass pass;
  if (!pass.build(w, defaultRequest(w, joined, cornerRadius), snapshot.get(), bruteForce)) {
    pass.release();
    return state.SkipWithError("line pass objects");
  }
  pass.draw(w);
  hostlib::glFinishAll();
  // Process CPU time as well: llvmpipe's threads draw, and on a shared machine the CPU time
  // of a draw varies less than its wall time.
  auto cpuMsNow = [] {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  };
  std::vector<double> drawMs, cpuMs;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuMsNow();
    pass.draw(w);
    hostlib::glFinishAll();
    cpuMs.push_back(cpuMsNow() - cpuStart);
    const double ms = msSince(start);
    drawMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
  }
  state.counters["lines_ms"] = median(drawMs);
  state.counters["cpu_ms"] = median(cpuMs);
  state.counters["primitives"] = pass.primitives();
  state.counters["units"] = pass.units();
  pass.release();
}

// ---- update with nothing to rebuild ----

void BM_UpdateUnchanged(benchmark::State& state, bool generated) {
  World& w = world();
  if (!w.module) return state.SkipWithError(w.error.c_str());
  const std::string file = generated ? w.generatedSetup : kRealSetup;
  if (!fs::is_regular_file(file))
    return state.SkipWithError("the shared host setups are not present");
  const auto snapshot = snapshotOf(file);
  if (!snapshot) return state.SkipWithError("setup unreadable");
  SceneBuilder builder;
  const SceneRequest request = defaultRequest(w);
  builder.update(request, snapshot);  // the one real build
  const SceneBuilder::Rebuilds before = builder.rebuilds();
  for (auto _ : state) builder.update(request, snapshot);
  if (builder.rebuilds().geometry != before.geometry || builder.rebuilds().grid != before.grid ||
      builder.rebuilds().style != before.style)
    state.SkipWithError("an unchanged frame rebuilt something");
}

// ---- Figures that carry to other GPUs; 4K; several instances ----
//
// Counters beside every frame row, which depend on the scene and the effect, not on this
// machine's speed:
//   fragments  fragment-shader invocations of the row's plugMain calls for one frame
//              (GL_FRAGMENT_SHADER_INVOCATIONS, counted by the host around each call, so every
//              draw the effect makes is in it, the background copy of the input included); -1
//              where the context has no pipeline statistics query.
//   reach_px   output pixels whose centre lies inside some unit within the scene request's
//              insideReach (px) of its outline, or outside some unit within its outsideReach:
//              where the default look's lines and glow may draw (its fill is off; `marovesque
//              check` counts anything drawn more than 1.5 px beyond as a fault). Computed on the
//              CPU from the scene geometry of the instance's own parameter values (the outline
//              field of `marovesque check`), exact at pixel centres (arcs followed within 0.1 px);
//              summed over the instances of a row.
//
// Frame/RealSetup151/3840x2160: the real setup with input, output and bare copy at 3840 x 2160.
//
// Frame/RealSetup151/FourInstances: four instances on one context, each drawing the real setup
// into its own 1920 x 1080 layer, as a host with four layers does. Every iteration times
// instance 0 drawing alone (one_ms), then the four one after the other (frame_ms), then a bare
// copy into each of the four layers (copy_ms, so x_copy compares with the one-instance rows);
// x_one = frame_ms / (4 one_ms) (target: at most 1.1). Resident memory (VmRSS, KiB), taken on the
// row's first run only (later runs would reuse what the earlier ones freed): rss_kib before any
// instance; kib_first for the first instance's set-up and first frames; kib_next for each further
// instance. The slice snapshot and the watcher, which the instances share, are made before (the
// wait for the slices) and are in neither. It counts the module's heap and the driver's
// allocations: each instance's textures and buffers, and the compiled code of each instance's
// programs, which llvmpipe keeps in process memory per program object (GL programs are per context
// and each instance builds its own; a hardware driver keeps most of this on the GPU). Run the row
// alone
// (--benchmark_filter=FourInstances) for figures unaffected by earlier rows.

constexpr int kLayers = 4;  // instances of the several-instances row, one per host layer

// The pixels within reach (see above) of one instance's frame, width x height output px.
long reachPixels(const World& w, const hostlib::Instance& instance, const std::string& setupFile,
                 int width, int height) {
  std::vector<float> values(kRowCount, 0.0f);
  std::string nameFilter;
  for (int r = 0; r < kRowCount; ++r) {
    const int i = w.index(kParamTable[r].name);
    if (i < 0) continue;
    if (!w.params[size_t(i)].isText())
      values[size_t(r)] = instance.getFloat(uint32_t(i));
    else if (r == kRowNameFilter)
      nameFilter = instance.getText(uint32_t(i)).value_or(std::string());
  }
  const SceneRequest request = preview::sceneRequestOf(values, nameFilter, width, height);
  SliceSnapshot empty;
  std::shared_ptr<const SliceSnapshot> snapshot;
  if (!setupFile.empty()) snapshot = snapshotOf(setupFile);
  if (!setupFile.empty() && !snapshot) return -1;
  SceneGeometry geometry;
  buildSceneGeometry(request, snapshot ? snapshot.get() : &empty, geometry);
  preview::OutlineField field;
  preview::buildOutlineField(geometry.prims, width, height,
                             std::max(request.insideReach, request.outsideReach) + 4.0f, &field);
  long count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      count += field.mayDraw(x, y, request.insideReach, request.outsideReach) ? 1 : 0;
  return count;
}

void addFrameFigures(benchmark::State& state, World& w, const hostlib::Instance& instance,
                     const hostlib::InputTexture& input, const hostlib::HostFramebuffer& target,
                     const std::string& setupFile, const std::string& rowName) {
  hostlib::FragmentCounter counter;
  std::int64_t fragments = -1;
  if (counter.create()) counter.processFrame(instance, &input, target, &fragments);
  counter.release();
  // The outline field takes a second or more at 4K: once per row, not per run.
  static std::map<std::string, long> reachOfRow;
  auto found = reachOfRow.find(rowName);
  if (found == reachOfRow.end())
    found = reachOfRow
                .emplace(rowName, reachPixels(w, instance, setupFile, target.width, target.height))
                .first;
  state.counters["fragments"] = double(fragments);
  state.counters["reach_px"] = double(found->second);
}

// The bare copy of an input into a framebuffer of any size.
void copyInto(World& w, const hostlib::InputTexture& input,
              const hostlib::HostFramebuffer& target) {
  target.bind();
  gl.Disable(GL_BLEND);
  fx::drawComposite(w.copyProgram, w.copyVertexArray, input.name,
                    float(input.width) / float(input.hardwareWidth),
                    float(input.height) / float(input.hardwareHeight), 1.0f);
  gl.UseProgram(0);
  gl.BindVertexArray(0);
}

// Resident memory now, KiB, after the C library has handed its free heap back to the system, so
// that what earlier rows freed does not hide what the instances take.
long residentAfterTrim() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  return hostlib::residentKiB();
}

// Resident memory of the several-instances row's first run.
struct InstanceMemory {
  bool taken = false;
  long before = -1;  // KiB
  long first = -1;
  long after = -1;
};

// The real setup through `layers` instances, each drawing width x height px into its own layer.
void BM_FrameLayers(benchmark::State& state, int width, int height, int layers) {
  World& w = world();
  if (!w.module) return state.SkipWithError(w.error.c_str());
  if (!fs::is_regular_file(kRealSetup))
    return state.SkipWithError("the shared host setups are not present");
  if (!waitForSlices(w, kRealSetup))
    return state.SkipWithError("the slices never reached the picture");
  hostlib::Image picture;
  hostlib::makePattern("checker", width, height, &picture);
  hostlib::InputTexture input;
  std::vector<hostlib::HostFramebuffer> targets(static_cast<size_t>(layers));
  bool made = input.create(picture);
  for (hostlib::HostFramebuffer& t : targets) made = made && t.create(width, height);
  picture = hostlib::Image();
  const auto releaseAll = [&] {
    input.release();
    for (hostlib::HostFramebuffer& t : targets) t.release();
  };
  if (!made) {
    releaseAll();
    return state.SkipWithError("textures");
  }

  static InstanceMemory memory;
  const bool measure = layers > 1 && !memory.taken;
  if (measure) memory.before = residentAfterTrim();
  std::vector<std::unique_ptr<hostlib::Instance>> instances;
  for (int k = 0; k < layers; ++k) {
    auto instance = w.module->instantiate(hostlib::viewportOf(targets[size_t(k)]));
    if (!instance) break;
    instance->setFloat(uint32_t(w.index("Slices")), 0);  // Advanced Output
    instance->setText(uint32_t(w.index("Preset File")), kRealSetup.c_str());
    // The first frames build the programs and the scene.
    for (int i = 0; i < 2; ++i) hostlib::processFrame(*instance, &input, targets[size_t(k)]);
    hostlib::glFinishAll();
    if (measure && k == 0) memory.first = residentAfterTrim();
    instances.push_back(std::move(instance));
  }
  if (int(instances.size()) != layers) {
    instances.clear();
    releaseAll();
    return state.SkipWithError("instance refused");
  }
  if (measure) {
    memory.after = residentAfterTrim();
    memory.taken = true;
  }

  std::int64_t fragments = 0;
  long reach = 0;
  for (int k = 0; k < layers; ++k) {
    addFrameFigures(state, w, *instances[size_t(k)], input, targets[size_t(k)], kRealSetup,
                    "RealSetup151/" + std::to_string(width) + "x" + std::to_string(height));
    fragments += std::int64_t(state.counters["fragments"].value);
    reach += long(state.counters["reach_px"].value);
  }

  std::vector<double> frameMs, copyMs, oneMs;
  for (auto _ : state) {
    if (layers > 1) {
      const Clock::time_point oneStart = Clock::now();
      hostlib::processFrame(*instances[0], &input, targets[0]);
      hostlib::glFinishAll();
      oneMs.push_back(msSince(oneStart));
    }
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < layers; ++k)
      hostlib::processFrame(*instances[size_t(k)], &input, targets[size_t(k)]);
    hostlib::glFinishAll();  // llvmpipe draws at the finish: the time includes the pixels
    const double ms = msSince(start);
    frameMs.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    const Clock::time_point copyStart = Clock::now();
    for (int k = 0; k < layers; ++k) copyInto(w, input, targets[size_t(k)]);
    hostlib::glFinishAll();
    copyMs.push_back(msSince(copyStart));
  }
  const double f = median(frameMs), cp = median(copyMs);
  state.counters["frame_ms"] = f;
  state.counters["copy_ms"] = cp;
  state.counters["x_copy"] = cp > 0 ? f / cp : 0.0;
  state.counters["fragments"] = fragments < 0 ? -1.0 : double(fragments);
  state.counters["reach_px"] = reach < 0 ? -1.0 : double(reach);
  if (layers > 1) {
    const double one = median(oneMs);
    state.counters["one_ms"] = one;
    state.counters["x_one"] = one > 0 ? f / (double(layers) * one) : 0.0;
    state.counters["rss_kib"] = double(memory.before);
    state.counters["kib_first"] = double(memory.first - memory.before);
    state.counters["kib_next"] = double(memory.after - memory.first) / double(layers - 1);
  }
  instances.clear();
  releaseAll();
}

void registerFigureRows() {
  benchmark::RegisterBenchmark("Frame/RealSetup151/3840x2160", BM_FrameLayers, 3840, 2160, 1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(3.0);
  benchmark::RegisterBenchmark("Frame/RealSetup151/FourInstances", BM_FrameLayers, kWidth, kHeight,
                               kLayers)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(3.0);
}

void registerAll() {
  const FrameCase frames[] = {
      {"Frame/FullFrame", 2, false, false},
      {"Frame/Grid4x2", 1, false, false},
      {"Frame/RealSetup151", 0, false, true},
      {"Frame/Generated1024", 0, true, false},
      // Square against rounded corners, each pair side by side: a grid of 3 x 3, the real
      // setup, the demo stage (and joined with a large radius).
      {"Frame/Grid3x3/Square", 1, false, false, false, 3, 3},
      {"Frame/Grid3x3/Round10", 1, false, false, false, 3, 3, 10.0f},
      {"Frame/RealSetup151/Square", 0, false, true},
      {"Frame/RealSetup151/Round10", 0, false, true, false, 4, 2, 10.0f},
      {"Frame/Demo/Square", 0, false, false, true},
      {"Frame/Demo/Round10", 0, false, false, true, 4, 2, 10.0f},
      {"Frame/Demo/JoinedRound40", 0, false, false, true, 4, 2, 40.0f, true},
  };
  for (const FrameCase& c : frames)
    benchmark::RegisterBenchmark(c.name, BM_Frame, c)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0);
  // Every unit of the real and the generated setups has four primitives, so there the lists
  // have little to save. The demo stage with "Join Borders" and rounded corners has units of
  // many primitives (arc pieces; the ring around its hole): there they do.
  const struct {
    const char* name;
    LineSetup setup;
    bool joined;
    float cornerRadius;  // px; below 0: the default
  } lines[] = {{"RealSetup151", LineSetup::kReal, false, -1.0f},
               {"Generated1024", LineSetup::kGenerated, false, -1.0f},
               {"DemoJoinedRound40", LineSetup::kDemo, true, 40.0f}};
  for (const auto& c : lines)
    for (const bool brute : {false, true}) {
      const std::string name = std::string("Lines/") + c.name + (brute ? "/brute" : "/lists");
      benchmark::RegisterBenchmark(name.c_str(), BM_Lines, c.setup, c.joined, c.cornerRadius, brute)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2.0);
    }
  benchmark::RegisterBenchmark("Update/Unchanged/RealSetup151", BM_UpdateUnchanged, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Update/Unchanged/Generated1024", BM_UpdateUnchanged, true)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  registerFigureRows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  World& w = world();
  if (w.module) {
    w.module->deinitialise();
    std::error_code ec;
    fs::remove_all(w.folder, ec);
  }
  return 0;
}
