// marovesque check: renders through the module exactly as `marovesque render` does (same
// options, same session) and measures the frames against the scene the plug-in builds, made
// again on the CPU from the instance's own parameter values. Prints one line of counts and
// exits 1 when any is above 0. The measures are defined in docs/render_tool.md.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/params.h"
#include "hostlib/gl_host.h"
#include "picture_check.h"
#include "render/style_lists.h"
#include "render_options.h"
#include "render_session.h"
#include "scene/scene_geometry.h"
#include "scene_values.h"
#include "slices/screen_setup.h"
#include "slices/slice_snapshot.h"

namespace {

constexpr const char* kTool = "marovesque check";
constexpr int kDarkGrey = 128;     // level of the flat input under the fill and line frames
constexpr int kLightGrey = 200;    // level of the flat input under the veil frame
constexpr float kGlowOn = 0.001f;  // glow amount below which the plug-in draws no glow
constexpr float kFillOn = 0.001f;  // fill opacity below which no box is drawn

int usage() {
  std::fprintf(
      stderr,
      "usage: marovesque check [slices] [--look NAME] [--set \"Parameter Name=value\"]...\n"
      "                        [--size WxH] [--input NAME|FILE.png] [--out PATH.png]\n"
      "                        [--module PATH] [--marks PATH.png]\n"
      "Renders one frame as `marovesque render` does (same options; --out keeps it) and a few\n"
      "more with the glow, fill or lines left out, then prints\n"
      "  beyond_reach=N hard_steps=N darker=N fill_outside=N empty_cells=N\n"
      "(pixels; cells are units). Exit status 1 when any count is above 0. --marks writes the\n"
      "frame, dimmed, with every counted pixel in the colour of its measure: beyond_reach\n"
      "red, hard_steps yellow, darker cyan, fill_outside green, empty cells blue.\n");
  return 2;
}

// A flat picture of one grey level, opaque.
hostlib::Image flat(int width, int height, int level) {
  hostlib::Image image(width, height);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = std::uint8_t(level);
    image.rgba[i + 3] = 255;
  }
  return image;
}

// What the background pass makes of a flat opaque grey: all four channels at "Source Mix",
// or transparent black with "Frame Only".
hostlib::Image flatBackground(int width, int height, int level, float sourceMix, bool frameOnly) {
  hostlib::Image image(width, height);
  if (frameOnly) return image;
  const float mix = std::clamp(sourceMix, 0.0f, 1.0f);
  const auto grey = std::uint8_t(std::lround(level * mix));
  const auto alpha = std::uint8_t(std::lround(255 * mix));
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = grey;
    image.rgba[i + 3] = alpha;
  }
  return image;
}

bool readSnapshot(const std::string& path, SliceSnapshot* snapshot) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ScreenSetupContent content;
  if (!in || !parseScreenSetup(text.str(), content)) return false;
  snapshot->slices = std::move(content.slices);
  snapshot->compWidth = content.compWidth;
  snapshot->compHeight = content.compHeight;
  snapshot->sourcePath = path;
  snapshot->version = 2;
  return true;
}

}  // namespace

int cmdCheck(int argc, char** argv) {
  preview::RenderOptions o;
  std::string error;
  for (int i = 0; i < argc; ++i) {
    for (const char* refused : {"--frames", "--fps", "--bpm", "--gif", "--bench"})
      if (std::strcmp(argv[i], refused) == 0) {
        std::fprintf(stderr, "%s: %s is a render option; check draws single frames\n", kTool,
                     refused);
        return usage();
      }
  }
  // --marks is the check's own; the rest are render's options.
  std::string marksPath;
  std::vector<char*> renderArgs;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--marks") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: --marks needs a value\n", kTool);
        return usage();
      }
      marksPath = argv[++i];
    } else {
      renderArgs.push_back(argv[i]);
    }
  }
  argc = int(renderArgs.size());
  argv = renderArgs.data();
  if (!preview::parseRenderOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return usage();
  }
  bool keepFrame = false;
  for (int i = 0; i < argc; ++i) keepFrame = keepFrame || std::strcmp(argv[i], "--out") == 0;

  preview::RenderSession session;
  if (const int failure = session.open(o, kTool)) return failure;
  hostlib::Image picture;
  if (!preview::loadInput(o, kTool, &picture)) return 1;
  const int w = o.width, h = o.height;

  hostlib::InputTexture given, black, lightGrey, darkGrey;
  hostlib::HostFramebuffer target;
  hostlib::Image blackPicture;
  hostlib::makePattern("black", w, h, &blackPicture);
  if (!given.create(picture) || !black.create(blackPicture) ||
      !lightGrey.create(flat(w, h, kLightGrey)) || !darkGrey.create(flat(w, h, kDarkGrey)) ||
      !target.create(w, h)) {
    std::fprintf(stderr, "%s: cannot make the textures\n", kTool);
    return 1;
  }
  int status = 0;
  if (const int failure = session.start(given, target)) return failure;
  hostlib::Instance& instance = session.instance();
  const std::vector<hostlib::ParamInfo>& params = session.params();

  // The values the plug-in holds now (look and settings applied), per row of its table.
  std::vector<float> values(kRowCount, 0.0f);
  std::vector<const hostlib::ParamInfo*> rowParam(kRowCount, nullptr);
  for (int r = 0; r < kRowCount; ++r) {
    rowParam[size_t(r)] = preview::findParam(params, kParamTable[r].name);
    if (rowParam[size_t(r)] && !rowParam[size_t(r)]->isText())
      values[size_t(r)] = instance.getFloat(rowParam[size_t(r)]->index);
  }
  std::string nameFilter;
  if (rowParam[kRowNameFilter])
    nameFilter = instance.getText(rowParam[kRowNameFilter]->index).value_or(std::string());
  const auto set = [&](int row, float value) {
    if (rowParam[size_t(row)]) instance.setFloat(rowParam[size_t(row)]->index, value);
  };
  const auto draw = [&](const hostlib::InputTexture& input, hostlib::Image* frame) {
    if (hostlib::failed(hostlib::processFrame(instance, &input, target))) return false;
    *frame = target.read();
    return true;
  };

  // The scene as the plug-in builds it, on the CPU.
  SliceSnapshot snapshot;
  if (!session.setupFile().empty() && !readSnapshot(session.setupFile(), &snapshot)) {
    std::fprintf(stderr, "%s: cannot read %s\n", kTool, session.setupFile().c_str());
    return 1;
  }
  const SceneRequest request = preview::sceneRequestOf(values, nameFilter, w, h);
  // The same without glow: its inside reach is the depth of the deepest line's inner edge.
  std::vector<float> plainValues = values;
  plainValues[kRowGlow] = 0.0f;
  const SceneRequest plainRequest = preview::sceneRequestOf(plainValues, nameFilter, w, h);
  const float lineDepth = plainRequest.insideReach;
  SceneGeometry geometry;
  buildSceneGeometry(request, &snapshot, geometry);
  preview::OutlineField field;
  preview::buildOutlineField(geometry.prims, w, h,
                             std::max(request.insideReach, request.outsideReach) + 4.0f, &field);

  // Frames: the lines and glow as set, without the fill (which is measured on its own).
  const float fillOpacity = values[kRowFillOpacity];
  hostlib::Image lines, linesOnBlack, linesOnGrey, plainLines, background, fillOnly;
  set(kRowFillOpacity, 0.0f);
  bool drawn = draw(given, &lines);
  if (drawn && keepFrame && !hostlib::writePng(o.out, lines, &error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    status = 1;
  }
  const bool givenIsBlack = o.input == "black";
  drawn = drawn && (givenIsBlack ? (linesOnBlack = lines, true) : draw(black, &linesOnBlack));
  drawn = drawn && draw(lightGrey, &linesOnGrey);
  // The lines alone, without glow, over the dark grey.
  set(kRowGlow, 0.0f);
  drawn = drawn && draw(darkGrey, &plainLines);
  // The background alone: no line, no glow, no fill.
  set(kRowOuterThickness, 0.0f);
  set(kRowMiddleThickness, 0.0f);
  set(kRowInnerThickness, 0.0f);
  drawn = drawn && draw(given, &background);
  // The fill alone.
  const bool fillOn = fillOpacity > kFillOn;
  set(kRowFillOpacity, fillOpacity);
  if (fillOn) drawn = drawn && draw(darkGrey, &fillOnly);
  if (!drawn) {
    std::fprintf(stderr, "%s: a frame failed\n", kTool);
    return 1;
  }

  const bool frameOnly = values[kRowFrameOnly] > 0.5f;
  const float mix = values[kRowSourceMix];
  const hostlib::Image darkBackground = flatBackground(w, h, kDarkGrey, mix, frameOnly);
  const int lightLevel = frameOnly ? 0 : int(std::lround(kLightGrey * std::clamp(mix, 0.0f, 1.0f)));

  // The peak of the glow's light, levels: every drawn line adds its Gaussian at most at full
  // colour; the chase light at most doubles it.
  const float glow = values[kRowGlow];
  int linesDrawn = 0;
  for (const int row : {kRowOuterThickness, kRowMiddleThickness, kRowInnerThickness})
    linesDrawn += values[size_t(row)] > 0.01f ? 1 : 0;
  const float opacity = std::clamp(values[kRowFxOpacity], 0.0f, 1.0f);
  const float chase = values[kRowChaseLight] > 0.5f ? 2.0f : 1.0f;
  const float peak =
      glow > kGlowOn ? 255.0f * opacity * 0.55f * glow * chase * float(linesDrawn) : 0.0f;
  const GlowExtent extent = glowExtent(glow, values[kRowGlowSize]);

  // The marks go over the frame at a third of its light.
  hostlib::Image marks = lines;
  for (size_t i = 0; i < marks.rgba.size(); ++i)
    if (i % 4 != 3) marks.rgba[i] = std::uint8_t(marks.rgba[i] / 3);
  hostlib::Image* m = marksPath.empty() ? nullptr : &marks;
  // Drawn in this order, so that the rarer marks stay visible over the wide ones.
  const long darker = preview::countDarker(linesOnGrey, lightLevel, field, lineDepth, m);
  const long fillOutside =
      fillOn ? preview::countChangedOutside(fillOnly, darkBackground, field, m) : 0;
  // A line fits a unit when its band's far edge lies within it; a solid line from the
  // outline is drawn however narrow the unit.
  const int dashedMask = dashedLineMask(int32_t(std::lround(values[kRowDashedLine])));
  float needDepth = 1e9f;
  for (int i = 0; i < 3; ++i) {
    const float thickness = values[size_t(kRowOuterThickness + 2 * i)];
    const float distance = values[size_t(kRowOuterDistance + 2 * i)];
    if (!(thickness > 0.01f)) continue;
    const bool dashed = (dashedMask >> i & 1) != 0;
    needDepth = std::min(needDepth, !dashed && distance <= 0.0f ? 0.0f : distance + thickness);
  }
  // A grid's cells are what its settings ask for; other setups' cells are the units drawn.
  const bool grid = std::lround(values[kRowSlices]) == kSliceModeGrid;
  long emptyCells = 0;
  if (linesDrawn > 0 && opacity > 0.0f)
    emptyCells = grid ? preview::countEmptyRects(
                            plainLines, darkBackground,
                            preview::gridCells(int(std::lround(values[kRowGridColumns])),
                                               int(std::lround(values[kRowGridRows])),
                                               values[kRowGridGap], w, h),
                            m)
                      : preview::countEmptyUnits(plainLines, darkBackground, field, needDepth, m);
  const long hardSteps =
      preview::countHardSteps(linesOnBlack, field, lineDepth, request.insideReach,
                              request.outsideReach, peak, extent.sigma, m);
  // Without glow nothing may reach past the lines' own band: this also finds a dash shape
  // drawn beyond the end of a short side, which the glow of a neighbouring unit would hide.
  // And outside the units no light above what the lines' glow can give there (a band of
  // light along a short side's extension stays within the reach).
  std::vector<float> lineDepths;
  for (int i = 0; i < 3; ++i)
    if (values[size_t(kRowOuterThickness + 2 * i)] > 0.01f)
      lineDepths.push_back(std::max(values[size_t(kRowOuterDistance + 2 * i)], 0.0f));
  const float lineLevels = linesDrawn > 0 ? peak / float(linesDrawn) : 0.0f;
  const long beyondReach =
      preview::countBeyondReach(lines, background, field, request.insideReach, request.outsideReach,
                                m) +
      preview::countBeyondReach(plainLines, darkBackground, field, plainRequest.insideReach,
                                plainRequest.outsideReach, m) +
      preview::countBrighterThanGlow(linesOnBlack, field, request.insideReach, lineDepths,
                                     lineLevels, extent.sigma, m);
  if (m && !hostlib::writePng(marksPath, marks, &error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    status = 1;
  }
  std::printf("beyond_reach=%ld hard_steps=%ld darker=%ld fill_outside=%ld empty_cells=%ld\n",
              beyondReach, hardSteps, darker, fillOutside, emptyCells);

  session.close();
  given.release();
  black.release();
  lightGrey.release();
  darkGrey.release();
  target.release();
  if (status != 0) return status;
  return beyondReach + hardSteps + darker + fillOutside + emptyCells > 0 ? 1 : 0;
}
