// The effect as a host runs it: the module loaded at run time (a private copy, so its slice
// source starts fresh), one instance drawing 160 x 90 frames over a checker input on a
// headless software GL context, and the picture read back. Helpers describe the analytic
// picture: how deep a pixel lies inside an outline and which line band that depth falls in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace render_test {

constexpr int kWidth = 160;  // output px
constexpr int kHeight = 90;

// A pixel of a read-back picture addressed in output px (origin bottom-left, y up).
struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};
Pixel pixelAt(const hostlib::Image& image, int x, int y);

class RenderHost {
 public:
  ~RenderHost();
  // Context, module copy, parameter scan (real units from here on), input and instance, all
  // drawing width x height px.
  bool open(std::string* error, int width = kWidth, int height = kHeight);
  // Destroys the instance and de-initialises the module (its unload callback runs).
  void close();

  bool set(const std::string& name, float value) const;
  bool setText(const std::string& name, const std::string& text) const;
  // A colour parameter from hue, saturation, brightness and alpha (0..1 each).
  bool setColour(const std::string& name, float h, float s, float v, float a = 1.0f) const;
  float get(const std::string& name) const;
  int index(const std::string& name) const;  // host index, -1 for none

  bool frame() const;  // code 17 with the input; true on success
  hostlib::Image read() const;
  hostlib::Image frameAndRead() const;

  // The lines as the band tests want them: solid, no glow, pure red, green and blue over
  // transparent black, on the whole frame.
  void plainLines() const;

  std::unique_ptr<hostlib::Module> module;
  std::unique_ptr<hostlib::Instance> instance;
  hostlib::Image picture;  // the input, rows top first
  hostlib::InputTexture input;
  hostlib::HostFramebuffer target;

 private:
  std::map<std::string, int> indices_;
};

// The process's headless context, made current (created on first use).
bool ensureContext(std::string* error);

// One line band: depths from..to px inside the outline, drawn in rgb.
struct Band {
  float from;
  float to;
  std::array<int, 3> rgb;
};
// The default line distances and thicknesses with the colours of plainLines.
std::vector<Band> defaultBands();

// What a pixel whose centre lies `depth` px inside the outline must show with solid lines and
// no glow: the index of the band covering it fully (0.5 px inside both edges or more), -1 when
// it is 0.5 px or more outside every band, -2 on an anti-aliasing ramp (not checked).
int bandAt(const std::vector<Band>& bands, float depth);

// Compares a picture with an analytic depth function over every pixel centre; returns one
// line per mismatch (at most `limit`), and counts the pixels checked.
std::vector<std::string> checkBands(const hostlib::Image& image, const std::vector<Band>& bands,
                                    const std::function<float(float, float)>& depth,
                                    int* checked = nullptr, int limit = 12);

// A screen setup in the host's format: one screen, one polygon per outline, points in
// composition px (y down), composition kWidth x kHeight (so one composition px is one output
// px, and output y = kHeight - composition y).
std::string setupXml(const std::vector<std::vector<std::array<float, 2>>>& outlines);

// Replaces the file in one step (written beside it, then renamed), so the watcher never reads
// half of it.
bool replaceFile(const std::string& path, const std::string& text);

// Writes the picture as <name>.png into the folder named by MAROVESQUE_TEST_PNG_DIR, if set:
// a look at what a test saw.
void dumpPicture(const hostlib::Image& image, const std::string& name);

}  // namespace render_test
