/*
 * Runs the effect module as a host would and turns its frames into pictures that tests can check
 * pixel by pixel. open() builds everything in dependency order: the GL context, module, parameter
 * names, input texture, target framebuffer and instance. The setters and frame() then work on that
 * instance, so they need a successful open() first. frame() draws into target and read() fetches
 * the result from there. Separately, bandAt() and checkBands() predict what a pixel should show
 * from its depth alone, and setupXml() with replaceFile() produce the setup file that describes
 * the outlines.
 */
#include "render_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace render_test {

namespace {
constexpr int kTolerance = 3;  // 8-bit steps: float colour through an RGBA8 framebuffer
}  // namespace

Pixel pixelAt(const hostlib::Image& image, int x, int y) {
  // Picture rows run top first while y counts up, so the row is mirrored: in a 90 px high picture
  // y = 2 reads row 87. Neither coordinate is range-checked here.
  const std::uint8_t* p = image.pixel(x, image.height - 1 - y);
  return {p[0], p[1], p[2], p[3]};
}

bool ensureContext(std::string* error) {
  // Function statics, so every RenderHost in the process shares one context. While creation has
  // not succeeded, each further call tries again.
  static hostlib::GlContext context;
  static std::string reason;
  if (!context.valid() && !context.create(&reason)) {
    if (error) *error = reason;
    return false;
  }
  return context.makeCurrent();
}

RenderHost::~RenderHost() { close(); }

bool RenderHost::open(std::string* error, int width, int height) {
  if (!ensureContext(error)) return false;
  module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, error, /*privateCopy=*/true);
  if (!module) return false;
  if (module->initialise() != ffgl::kSuccess) {
    if (error) *error = "initialise (code 34) failed";
    return false;
  }
  // Later lookups go by name; if two parameters share a name, the last one listed wins.
  for (const hostlib::ParamInfo& p : module->parameters()) indices_[p.name] = int(p.index);
  // The order matters, as the texture is filled from the pattern made just before it, and the
  // chain stops at the first step that fails.
  if (!hostlib::makePattern("checker", width, height, &picture) || !input.create(picture) ||
      !target.create(width, height)) {
    if (error) *error = "input texture or host framebuffer";
    return false;
  }
  // The target is bound first so that the instance is created with the framebuffer it will draw
  // to, and it gets that framebuffer's viewport.
  target.bind();
  instance = module->instantiate(hostlib::viewportOf(target));
  if (!instance) {
    if (error) *error = "instantiate (code 18) failed";
    return false;
  }
  return true;
}

// Tears down in reverse: the instance goes before the module, because its code lives in there.
// Both pointers are tested, so this also works after an open() that stopped halfway and when
// called a second time from the destructor.
void RenderHost::close() {
  if (instance) {
    target.bind();
    instance.reset();
  }
  if (module) {
    module->deinitialise();
    module.reset();
  }
  input.release();
  target.release();
}

int RenderHost::index(const std::string& name) const {
  const auto it = indices_.find(name);
  return it == indices_.end() ? -1 : it->second;
}

bool RenderHost::set(const std::string& name, float value) const {
  const int i = index(name);
  // An unknown name gives false without reaching the instance.
  return i >= 0 && !hostlib::failed(instance->setFloat(std::uint32_t(i), value));
}

bool RenderHost::setText(const std::string& name, const std::string& text) const {
  const int i = index(name);
  return i >= 0 && !hostlib::failed(instance->setText(std::uint32_t(i), text.c_str()));
}

bool RenderHost::setColour(const std::string& name, float h, float s, float v, float a) const {
  // The plain name carries the hue and the suffixed ones the rest. The chain stops at the first
  // failure, leaving the components before it already written.
  return set(name, h) && set(name + "_saturation", s) && set(name + "_brightness", v) &&
         set(name + "_alpha", a);
}

float RenderHost::get(const std::string& name) const {
  const int i = index(name);
  // NAN compares unequal to everything, so an expectation on a misspelt name fails instead of
  // matching by chance.
  return i >= 0 ? instance->getFloat(std::uint32_t(i)) : NAN;
}

bool RenderHost::frame() const {
  return hostlib::processFrame(*instance, &input, target) == ffgl::kSuccess;
}

hostlib::Image RenderHost::read() const { return target.read(); }

hostlib::Image RenderHost::frameAndRead() const {
  // A failed frame yields a default image rather than the target's old contents; tests notice it
  // by its width.
  if (!frame()) return hostlib::Image();
  return read();
}

void RenderHost::plainLines() const {
  set("Slices", 2);  // "Full Frame"
  set("Glow", 0);
  set("Dashed Line", 4);  // "None"
  set("Frame Only", 1);
  // Hues 0, 1/3 and 2/3 at full saturation and brightness are pure red, green and blue, and alpha
  // keeps its default of 1. defaultBands() expects exactly these colours.
  setColour("Outer Color", 0.0f, 1, 1);
  setColour("Middle Color", 1.0f / 3.0f, 1, 1);
  setColour("Inner Color", 2.0f / 3.0f, 1, 1);
}

// Each band ends at its distance plus its thickness: 14 + 9 = 23 and 34 + 5 = 39.
std::vector<Band> defaultBands() {
  // Outer 6 px at 0, middle 9 px at 14, inner 5 px at 34 (the parameter table's defaults).
  return {{0, 6, {255, 0, 0}}, {14, 23, {0, 255, 0}}, {34, 39, {0, 0, 255}}};
}

// For the band 0..6, depths 0.5 to 5.5 give its index, 6.2 gives -2 and 6.5 gives -1. A band
// thinner than about 1 px can never cover a pixel fully, so it only yields -2.
int bandAt(const std::vector<Band>& bands, float depth) {
  constexpr float kEps = 0.002f;  // px: the shader's float depth against ours in double
  for (size_t i = 0; i < bands.size(); ++i) {
    const Band& b = bands[i];
    // kEps widens the settled ranges and narrows the ramp, so a depth of 5.501 still counts as
    // covered by 0..6.
    if (depth >= b.from + 0.5f - kEps && depth <= b.to - 0.5f + kEps) return int(i);
  }
  for (const Band& b : bands)
    if (depth > b.from - 0.5f + kEps && depth < b.to + 0.5f - kEps) return -2;
  return -1;
}

std::vector<std::string> checkBands(const hostlib::Image& image, const std::vector<Band>& bands,
                                    const std::function<float(float, float)>& depth, int* checked,
                                    int limit) {
  std::vector<std::string> out;
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Depth is taken at the pixel's centre, half a pixel in from its corner, in the same y-up
      // coordinates that pixelAt() uses.
      const float d = depth(float(x) + 0.5f, float(y) + 0.5f);
      const int band = bandAt(bands, d);
      // Ramp pixels are left out of the count too. An empty result therefore proves something only
      // if `checked` is above zero.
      if (band == -2) continue;
      ++n;
      const Pixel p = pixelAt(image, x, y);
      // Outside every band the picture must be transparent black, so alpha is compared along with
      // the colours.
      const int want[4] = {band >= 0 ? bands[size_t(band)].rgb[0] : 0,
                           band >= 0 ? bands[size_t(band)].rgb[1] : 0,
                           band >= 0 ? bands[size_t(band)].rgb[2] : 0, band >= 0 ? 255 : 0};
      const int got[4] = {p.r, p.g, p.b, p.a};
      bool same = true;
      for (int k = 0; k < 4; ++k) same = same && std::abs(want[k] - got[k]) <= kTolerance;
      // Past the limit mismatches are no longer listed, but the scan goes on so that the count
      // covers the whole picture.
      if (!same && int(out.size()) < limit) {
        char line[160];
        std::snprintf(line, sizeof line, "(%d, %d) depth %.2f: want %d %d %d %d, got %d %d %d %d",
                      x, y, double(d), want[0], want[1], want[2], want[3], got[0], got[1], got[2],
                      got[3]);
        out.push_back(line);
      }
    }
  }
  if (checked) *checked = n;
  return out;
}

std::string setupXml(const std::vector<std::vector<std::array<float, 2>>>& outlines) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<XmlState name=\"Render Test\">\n"
      << "\t<versionInfo name=\"Resolume Arena\" majorVersion=\"7\" minorVersion=\"13\" "
         "microVersion=\"2\" revision=\"1\"/>\n"
      << "\t<ScreenSetup name=\"ScreenSetup\">\n"
      << "\t\t<Params name=\"ScreenSetupParams\"/>\n"
      << "\t\t<CurrentCompositionTextureSize width=\"" << kWidth << "\" height=\"" << kHeight
      << "\"/>\n"
      << "\t\t<screens>\n\t\t\t<Screen name=\"Stage\" uniqueId=\"1\">\n"
      << "\t\t\t\t<Params name=\"Params\">\n"
      << "\t\t\t\t\t<Param name=\"Name\" T=\"STRING\" default=\"\" value=\"Stage\"/>\n"
      << "\t\t\t\t\t<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n"
      << "\t\t\t\t</Params>\n\t\t\t\t<layers>\n";
  // Ids count up from 10, which keeps them apart from the screen's id 1, and they also make each
  // shape's name distinct.
  int id = 10;
  for (const auto& outline : outlines) {
    // The bounds start inside out so that the first point sets all four; an outline needs at least
    // one point. (10, 10), (50, 10), (50, 40) gives x 10..50 and y 10..40. InputRect gets this
    // box, while the contour below carries the real shape.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& p : outline) {
      x0 = std::min(x0, p[0]);
      y0 = std::min(y0, p[1]);
      x1 = std::max(x1, p[0]);
      y1 = std::max(y1, p[1]);
    }
    xml << "\t\t\t\t\t<Polygon uniqueId=\"" << id << "\" IsVirgin=\"0\">\n"
        << "\t\t\t\t\t\t<Params name=\"Common\">\n"
        << "\t\t\t\t\t\t\t<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"Shape " << id
        << "\"/>\n"
        << "\t\t\t\t\t\t\t<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n"
        << "\t\t\t\t\t\t</Params>\n"
        << "\t\t\t\t\t\t<InputRect orientation=\"0\">\n"
        << "\t\t\t\t\t\t\t<v x=\"" << x0 << "\" y=\"" << y0 << "\"/>\n"
        << "\t\t\t\t\t\t\t<v x=\"" << x1 << "\" y=\"" << y0 << "\"/>\n"
        << "\t\t\t\t\t\t\t<v x=\"" << x1 << "\" y=\"" << y1 << "\"/>\n"
        << "\t\t\t\t\t\t\t<v x=\"" << x0 << "\" y=\"" << y1 << "\"/>\n"
        << "\t\t\t\t\t\t</InputRect>\n"
        << "\t\t\t\t\t\t<InputContour closed=\"1\">\n\t\t\t\t\t\t\t<points>\n";
    for (const auto& p : outline)
      xml << "\t\t\t\t\t\t\t\t<v x=\"" << p[0] << "\" y=\"" << p[1] << "\"/>\n";
    // A closed contour has as many sides as points, counting the one from the last point back to
    // the first, so a triangle gets "LLL".
    xml << "\t\t\t\t\t\t\t</points>\n\t\t\t\t\t\t\t<segments>" << std::string(outline.size(), 'L')
        << "</segments>\n\t\t\t\t\t\t</InputContour>\n\t\t\t\t\t</Polygon>\n";
    ++id;
  }
  xml << "\t\t\t\t</layers>\n\t\t\t</Screen>\n\t\t</screens>\n\t</ScreenSetup>\n</XmlState>\n";
  return xml.str();
}

bool replaceFile(const std::string& path, const std::string& text) {
  const std::string next = path + ".next";
  {
    // Binary mode writes the text byte for byte, without newline translation. The inner scope
    // closes the stream before the rename.
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out) return false;
  }
  std::error_code ec;
  // The temporary file sits in the same folder, so the rename stays on one file system. With an
  // error code passed in, a failure is returned as false instead of thrown.
  std::filesystem::rename(next, path, ec);
  return !ec;
}

}  // namespace render_test

namespace render_test {

void dumpPicture(const hostlib::Image& image, const std::string& name) {
  const char* dir = std::getenv("MAROVESQUE_TEST_PNG_DIR");
  // An empty variable counts as unset. The name becomes part of the path as it is, and the outcome
  // of the write does not affect the test.
  if (dir && *dir) hostlib::writePng(std::string(dir) + "/" + name + ".png", image);
}

}  // namespace render_test
