// fx::FxPlugin: a generic FFGL effect base driven by a static parameter table. It is the
// object the host talks to (an ffgl::Plugin) and the frame driver, put together from three
// parts: the parameter store (fx::ParamStore, which turns each table row into host
// parameters and keeps every row's value), the frame clock (fx::FrameClock: time, frames,
// beat) and the GL frame guard (fx::FrameGuard: the fixed state after every frame). Inside
// the system a parameter is always addressed by its row index.
#pragma once

#include <cstdint>
#include <string>

#include "ffgl/plugin.h"
#include "gpu/shader_program.h"
#include "host/frame_clock.h"
#include "host/param_store.h"

namespace fx {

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

class FxPlugin : public ffgl::Plugin {
 public:
  explicit FxPlugin(const PluginDesc& desc);
  ~FxPlugin() override;

  // ---- Host parameter handlers (host indices), answered by the store ----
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
  // Code 17: the frame clock, the lazy GL build on the first frame, onRender (or the input
  // passed through), all inside the frame guard, which restores the fixed GL state on every
  // way out.
  ffgl::FFResult processOpenGl(const ffgl::ProcessOpenGLStruct& frame) override;

  // ---- Hooks of the effect, called only by the frame driver on the render thread ----
  virtual bool onGlInit() = 0;    // builds GL resources; true when the effect can draw
  virtual void onGlDeinit() = 0;  // releases them; safe when nothing or half was built
  virtual void onRender(const FrameInfo& frame) = 0;

  // ---- For the rest of the system (render thread, row indices) ----
  float value(int row) const { return store_.value(row); }
  // Component k (0 hue, 1 saturation, 2 brightness, 3 alpha) of a colour row, 0..1.
  float color(int row, int k) const { return store_.color(row, k); }
  // A copy of the row's text, taken under the store's text lock.
  std::string rowText(int row) const { return store_.rowText(row); }
  // True once per batch of presses not yet acted on.
  bool consumeEvent(int row) { return store_.consumeEvent(row); }
  // Stores value unchanged and tells the host (value event on the row's first host index).
  void setRowValue(int row, float value);
  // 0xRRGGBB into hue, saturation, brightness (alpha kept); raises value events on all three.
  void setRowColor(int row, std::uint32_t rgb);
  // Stores the text (cut at kMaxTextBytes) without an event: the host reads texts when it
  // shows them.
  void setRowText(int row, const std::string& text) { store_.setText(row, text); }

  int rowCount() const { return store_.rowCount(); }
  const ParamDef& rowDef(int row) const { return store_.rowDef(row); }
  int firstHostIndexOf(int row) const { return store_.firstHostIndexOf(row); }
  int hostParamCount() const { return store_.hostParamCount(); }
  const ParamStore& store() const { return store_; }

  // Process-wide value mode: false while the host exchanges Float and Int values normalised to
  // 0..1, true (for every instance, for the rest of the process) once it asked for a range.
  static bool rangedValues() { return ParamStore::rangedValues(); }

 protected:
  // Seconds from a monotonic clock; only differences are used.
  virtual double clockSeconds() const;
  // The full-screen draw of the input at an opacity (fx::drawComposite), for the pass-through
  // and the effect's background, and the empty vertex array it draws with (0 = none). Built on
  // the first frame after each GL initialisation.
  ShaderProgram& compositeProgram() { return compositeProgram_; }
  GLuint vertexArray() const { return vertexArray_; }

 private:
  void buildGl();
  void markChanged(int hostIndex);

  ParamStore store_;
  FrameClock clock_;
  ShaderProgram compositeProgram_;
  GLuint vertexArray_ = 0;
  bool glReady_ = false;      // checkGlContext's answer at the last GL initialise
  bool glBuilt_ = false;      // the lazy build ran since the last GL initialise
  bool effectReady_ = false;  // the lazy build succeeded: the effect's hooks draw
};

}  // namespace fx
