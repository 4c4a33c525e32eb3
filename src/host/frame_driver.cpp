// The frame driver of fx::FxPlugin: GL initialisation and release, and the per-frame process
// call: the frame clock, the lazy GL build, onRender or the pass-through when the effect
// cannot draw, all inside the frame guard that gives the host its fixed GL state back on
// every way out.
#include <chrono>

#include "gpu/gl_errors.h"
#include "gpu/gl_table.h"
#include "gpu/shader_program.h"
#include "host/fx_plugin.h"
#include "render/composite.h"
#include "render/frame_guard.h"

namespace fx {

double FxPlugin::clockSeconds() const {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) / 1e9;
}

ffgl::FFResult FxPlugin::initGl(const ffgl::ViewportStruct&) {
  glReady_ = checkGlContext();
  glBuilt_ = false;
  effectReady_ = false;
  clock_.restart();
  return glReady_ ? ffgl::kSuccess : ffgl::kFail;
}

ffgl::FFResult FxPlugin::deinitGl() {
  if (glReady_) {
    try {
      onGlDeinit();
    } catch (...) {
    }
    compositeProgram_.release();
    if (vertexArray_ != 0) gl.DeleteVertexArrays(1, &vertexArray_);
    vertexArray_ = 0;
    drainGlErrors();
  }
  glBuilt_ = false;
  effectReady_ = false;
  return ffgl::kSuccess;
}

void FxPlugin::buildGl() {
  glBuilt_ = true;  // a failed build waits for the next GL initialisation
  if (vertexArray_ == 0) gl.GenVertexArrays(1, &vertexArray_);
  effectReady_ = false;
  if (buildCompositeProgram(compositeProgram_) && vertexArray_ != 0) {
    try {
      effectReady_ = onGlInit();
    } catch (...) {
      effectReady_ = false;
    }
  }
  if (!effectReady_) {
    try {
      onGlDeinit();
    } catch (...) {
    }
  }
}

ffgl::FFResult FxPlugin::processOpenGl(const ffgl::ProcessOpenGLStruct& data) {
  FrameInfo frame;  // zero-filled by its initialisers; maxU, maxV 1 and bpm 120
  if (data.numInputTextures != 0 && data.inputTextures && data.inputTextures[0]) {
    const ffgl::TextureStruct& input = *data.inputTextures[0];
    frame.inputTexture = input.handle;
    frame.inputWidth = input.width;
    frame.inputHeight = input.height;
    frame.maxU = input.hardwareWidth != 0 ? float(input.width) / float(input.hardwareWidth) : 1.0f;
    frame.maxV =
        input.hardwareHeight != 0 ? float(input.height) / float(input.hardwareHeight) : 1.0f;
  }
  if (frame.inputTexture == 0 || !glReady_) return ffgl::kFail;  // nothing touched yet

  // The guard is open from here: every way out below restores the fixed state.
  const FrameGuard guard(data.hostFbo);
  const FrameTarget& target = guard.target();
  frame.hostFramebuffer = target.framebuffer;
  frame.viewportX = target.x;
  frame.viewportY = target.y;
  frame.viewportWidth = target.width;
  frame.viewportHeight = target.height;
  if (frame.viewportWidth < 1 || frame.viewportHeight < 1) return ffgl::kFail;

  const FrameTime t = clock_.step(clockSeconds(), tempo(), barPhase());
  frame.time = t.time;
  frame.dt = t.dt;
  frame.beat = t.beat;
  frame.bpm = t.bpm;
  frame.timeJump = t.timeJump;
  frame.frameIndex = t.frameIndex;

  try {
    if (!glBuilt_) {
      buildGl();
      guard.bindTarget();
    }
  } catch (...) {
    effectReady_ = false;  // an allocation failure in the build: pass the input through
  }

  bool passThrough = !effectReady_;
  if (effectReady_) {
    try {
      onRender(frame);
    } catch (...) {
      passThrough = true;  // this frame only; the next one draws again
      // Whatever the effect left bound or masked must not spoil the copy of the input.
      guard.reset();
    }
    guard.bindTarget();
    gl.Disable(GL_SCISSOR_TEST);
  }
  if (passThrough) {
    gl.Disable(GL_BLEND);
    if (frame.inputTexture != 0 && !compositeProgram_.empty()) {
      drawComposite(compositeProgram_, vertexArray_, frame.inputTexture, frame.maxU, frame.maxV,
                    1.0f);
    } else {
      gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
    }
  }
  return ffgl::kSuccess;
}

}  // namespace fx
