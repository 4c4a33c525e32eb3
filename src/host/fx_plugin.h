// fx::FxPlugin: a generic FFGL effect base driven by a static parameter table. It turns each
// table row into host parameters, keeps every row's value (the store) and answers the host's
// parameter calls. Inside the system a parameter is always addressed by its row index.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffgl/plugin.h"
#include "gpu/shader_program.h"

namespace fx {

// Row types. What each becomes on the host side is decided in the FxPlugin constructor.
enum class ParamType : std::int32_t {
  Float = 0,   // one float, real units, min..max
  Int = 1,     // one float holding a whole number, min..max
  Toggle = 2,  // 0 or 1
  Option = 3,  // element index; elements are the '|'-separated names of extra
  Event = 4,   // last value sent, plus a press counter
  Text = 5,    // one text; extra is the default
  Color = 6,   // hue, saturation, brightness, alpha (0..1 each): four host parameters
  File = 7,    // one path; extra is the accepted extension (no dot)
};

// One row of a plug-in's parameter table. Rows are static and never change order.
struct ParamDef {
  const char* name;
  std::int32_t type;   // a ParamType value
  float defaultValue;  // real units; options: the default element index
  float minValue;      // Float and Int rows only
  float maxValue;      // Float and Int rows only
  const char* group;   // host parameter group; empty for none
  const char* extra;   // Option: element names "a|b|c"; File: extension; Text: default; or null
  std::uint32_t colorDefault;  // Color rows: 0xRRGGBB; 0 otherwise
};

// Host parameters a table of `count` rows becomes, as the FxPlugin constructor declares them:
// four for a colour row (hue, saturation, brightness, alpha), none for a row of an unknown
// type, one for every other.
constexpr std::int32_t hostParamCountOf(const ParamDef* rows, std::int32_t count) {
  std::int32_t total = 0;
  for (std::int32_t r = 0; r < count; ++r) {
    const std::int32_t type = rows[r].type;
    if (type == static_cast<std::int32_t>(ParamType::Color))
      total += 4;
    else if (type >= static_cast<std::int32_t>(ParamType::Float) &&
             type <= static_cast<std::int32_t>(ParamType::File))
      total += 1;
  }
  return total;
}

struct PluginDesc {
  const ParamDef* params;
  std::int32_t paramCount;
};

// One host parameter: which row it shows, and for colour rows which component
// (0 hue, 1 saturation, 2 brightness, 3 alpha); 0 for every other row.
struct HostSlot {
  std::int32_t row;
  std::int32_t component;
};

// The per-frame record the frame driver hands to onRender (read-only for the hooks).
struct FrameInfo {
  std::uint32_t inputTexture = 0;  // GL name of the first input; 0 without one
  float maxU = 1.0f;               // input width / hardware width: used part of the texture
  float maxV = 1.0f;               // input height / hardware height
  std::uint32_t inputWidth = 0;    // input picture, px
  std::uint32_t inputHeight = 0;
  std::int32_t viewportX = 0;  // viewport current when the frame starts, output px, y up
  std::int32_t viewportY = 0;
  std::int32_t viewportWidth = 0;
  std::int32_t viewportHeight = 0;
  std::uint32_t hostFramebuffer = 0;  // framebuffer the host asked the frame to be drawn into
  double time = 0.0;                  // effect time, s: the sum of all frame steps
  float dt = 0.0f;                    // this frame's step, s, 0..0.1
  double beat = 0.0;                  // beat position, 4 beats per bar
  float bpm = 120.0f;                 // tempo after clamping, beats per minute
  bool timeJump = false;        // first frame after GL initialise, or after a pause over 0.6 s
  std::int64_t frameIndex = 0;  // frames processed before this one
};

// HSV of an RGB colour, all components 0..1.
struct Hsv {
  float h;
  float s;
  float v;
};
Hsv rgbToHsv(float r, float g, float b);
// 0xRRGGBB, each byte divided by 255.
Hsv rgbToHsv(std::uint32_t rgb);

// Longest text the store keeps, bytes; longer texts are cut (possibly inside a UTF-8
// sequence): the texts are names and paths, far shorter in practice.
constexpr std::size_t kMaxTextBytes = 4096;

class FxPlugin : public ffgl::Plugin {
 public:
  explicit FxPlugin(const PluginDesc& desc);
  ~FxPlugin() override;

  // ---- Host parameter handlers (host indices) ----
  const char* getParameterDisplay(ffgl::FFUInt32 hostIndex) override;
  ffgl::FFResult setFloatParameter(ffgl::FFUInt32 hostIndex, float value) override;
  ffgl::FFResult setTextParameter(ffgl::FFUInt32 hostIndex, const char* text) override;
  float getFloatParameter(ffgl::FFUInt32 hostIndex) override;
  // Owned by the store; valid until that row's text is set again.
  const char* getTextParameter(ffgl::FFUInt32 hostIndex) override;
  // The host's first range query switches every instance to real-unit values for good.
  void getRange(ffgl::FFUInt32 hostIndex, ffgl::RangeStruct& range) override;
  // Defaults travel in the units of the values: normalised until the switch.
  float getFloatDefault(ffgl::FFUInt32 hostIndex) override;

  // ---- Frame driver (frame_driver.cpp) ----
  // Code 18: decides once per process whether the host's context can run the effect and
  // remembers the answer; fails when it cannot, so the host never gets an unusable instance.
  // The viewport is not kept: every frame reads the current one.
  ffgl::FFResult initGl(const ffgl::ViewportStruct& viewport) override;
  // Code 19 (and a failed code 18): releases what the lazy build made. Always succeeds.
  ffgl::FFResult deinitGl() override;
  // Code 17: time step, tempo and beat, the lazy GL build on the first frame, onRender (or the
  // input passed through), and the host's GL state restored on every way out.
  ffgl::FFResult processOpenGl(const ffgl::ProcessOpenGLStruct& frame) override;

  // ---- Hooks of the effect, called only by the frame driver on the render thread ----
  virtual bool onGlInit() = 0;    // builds GL resources; true when the effect can draw
  virtual void onGlDeinit() = 0;  // releases them; safe when nothing or half was built
  virtual void onRender(const FrameInfo& frame) = 0;

  // ---- For the rest of the system (render thread, row indices) ----
  float value(int row) const { return values[static_cast<std::size_t>(row)]; }
  // Component k (0 hue, 1 saturation, 2 brightness, 3 alpha) of a colour row, 0..1.
  float color(int row, int k) const { return colors[static_cast<std::size_t>(4 * row + k)]; }
  // A copy of the row's text, taken under textLock.
  std::string rowText(int row) const;
  // True once per batch of presses not yet acted on.
  bool consumeEvent(int row);
  // Stores value unchanged and tells the host (value event on the row's first host index).
  void setRowValue(int row, float value);
  // 0xRRGGBB into hue, saturation, brightness (alpha kept); raises value events on all three.
  void setRowColor(int row, std::uint32_t rgb);

  int rowCount() const { return desc.paramCount; }
  const ParamDef& rowDef(int row) const { return desc.params[row]; }
  int firstHostIndexOf(int row) const { return firstHostIndex[static_cast<std::size_t>(row)]; }
  int hostParamCount() const { return static_cast<int>(hostSlots.size()); }

  // Process-wide value mode: false while the host exchanges Float and Int values normalised to
  // 0..1, true (for every instance, for the rest of the process) once it asked for a range.
  static bool rangedValues();

 protected:
  // ---- Frame driver state (frame_driver.cpp) ----
  // Seconds from a monotonic clock; only differences are used.
  virtual double clockSeconds() const;
  // The full-screen draw of the input at an opacity, for the pass-through and the effect's
  // background; built on the first frame after each GL initialisation.
  ShaderProgram compositeProgram;
  GLuint vertexArray = 0;  // empty vertex array object for full-screen draws; 0 = none

 private:
  bool glReady = false;      // checkGlContext's answer at the last GL initialise
  bool glBuilt = false;      // the lazy build ran since the last GL initialise
  bool effectReady = false;  // the lazy build succeeded: the effect's hooks draw
  double lastClock = 0.0;    // clock of the previous frame, s; 0 = none since GL initialise
  double time = 0.0;         // effect time, s: the sum of all frame steps
  std::int64_t frameCounter = 0;
  double beat = 0.0;           // beats, 4 per bar
  float lastBarPhase = 0.0f;   // host's bar phase, 0..1, last taken
  double barCount = 0.0;       // whole bars counted from the host's phase wrapping
  bool hostPhaseSeen = false;  // the host has moved its bar phase at least once
  void buildGl();
  void closeFrame(const FrameInfo& frame);
  // ---- end of the frame driver's part ----

 protected:
  PluginDesc desc;
  std::vector<HostSlot> hostSlots;                           // by host index
  std::vector<std::int32_t> firstHostIndex;                  // by row
  std::vector<float> values;                                 // by row, real units
  std::vector<float> colors;                                 // 4 per row: h, s, v, a, 0..1
  std::vector<std::string> texts;                            // by row, UTF-8; guarded by textLock
  std::unique_ptr<std::atomic<std::int32_t>[]> pressCounts;  // by row; incremented by the host
  std::vector<std::int32_t> seenCounts;  // by row; written by the single consumer
  mutable std::mutex textLock;
  char displayText[32] = {};

 private:
  void markChanged(int hostIndex);
};

}  // namespace fx
