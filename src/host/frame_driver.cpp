// The frame driver of fx::FxPlugin: GL initialisation and release, and the per-frame process
// call with its time base, tempo and beat, the lazy GL build, the pass-through when the effect
// cannot draw, and the guard that gives the host its GL state back on every way out.
#include <chrono>
#include <cmath>

#include "gpu/gl_table.h"
#include "gpu/shader_program.h"
#include "host/fx_plugin.h"

namespace fx {

namespace {

constexpr double kMaxStep = 0.1;            // s: longest frame step the effect's animation takes
constexpr double kJumpGap = 0.6;            // s: a longer pause is a jump, not a slow frame
constexpr int kMaxErrorReads = 8;           // a context may report errors without end
constexpr int kGuardedUnits = 8;            // texture units the effect may bind (0..7)
constexpr float kPhaseEpsilon = 0.000001f;  // bar phase change below this is no change

void drainErrors() {
  for (int i = 0; i < kMaxErrorReads && gl.GetError() != GL_NO_ERROR; ++i) {
  }
}

// Whether the host's tempo can drive the beat: finite, above 1 and below 1000 beats per minute.
float usableTempo(float bpm) {
  return std::isfinite(bpm) && bpm > 1.0f && bpm < 1000.0f ? bpm : 120.0f;
}

}  // namespace

double FxPlugin::clockSeconds() const {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) / 1e9;
}

ffgl::FFResult FxPlugin::initGl(const ffgl::ViewportStruct&) {
  glReady = checkGlContext();
  glBuilt = false;
  effectReady = false;
  lastClock = 0.0;
  return glReady ? ffgl::kSuccess : ffgl::kFail;
}

ffgl::FFResult FxPlugin::deinitGl() {
  if (glReady) {
    try {
      onGlDeinit();
    } catch (...) {
    }
    compositeProgram.release();
    if (vertexArray != 0) gl.DeleteVertexArrays(1, &vertexArray);
    vertexArray = 0;
    drainErrors();
  }
  glBuilt = false;
  effectReady = false;
  return ffgl::kSuccess;
}

void FxPlugin::buildGl() {
  glBuilt = true;  // a failed build waits for the next GL initialisation
  if (vertexArray == 0) gl.GenVertexArrays(1, &vertexArray);
  effectReady = false;
  if (buildCompositeProgram(compositeProgram) && vertexArray != 0) {
    try {
      effectReady = onGlInit();
    } catch (...) {
      effectReady = false;
    }
  }
  if (!effectReady) {
    try {
      onGlDeinit();
    } catch (...) {
    }
  }
}

void FxPlugin::closeFrame(const FrameInfo& frame) {
  gl.UseProgram(0);
  gl.BindVertexArray(0);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  for (int unit = kGuardedUnits - 1; unit >= 0; --unit) {
    gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
  gl.Viewport(frame.viewportX, frame.viewportY, frame.viewportWidth, frame.viewportHeight);
  gl.Disable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFunc(GL_ONE, GL_ZERO);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  drainErrors();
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
  if (frame.inputTexture == 0 || !glReady) return ffgl::kFail;  // nothing touched yet

  drainErrors();
  // The guard is open from here: every way out below restores the fixed state.
  frame.hostFramebuffer = data.hostFbo;
  GLint viewport[4] = {0, 0, 0, 0};
  gl.GetIntegerv(GL_VIEWPORT, viewport);
  frame.viewportX = viewport[0];
  frame.viewportY = viewport[1];
  frame.viewportWidth = viewport[2];
  frame.viewportHeight = viewport[3];
  if (frame.viewportWidth < 1 || frame.viewportHeight < 1) {
    closeFrame(frame);
    return ffgl::kFail;
  }

  // Time step: a paused host must not make the animation leap; a long pause is reported.
  const double now = clockSeconds();
  double step = 0.0;
  if (lastClock > 0.0) {
    const double gap = now - lastClock;
    if (gap > kJumpGap) {
      frame.timeJump = true;
      step = kMaxStep;
    } else {
      step = gap > 0.0 ? (gap < kMaxStep ? gap : kMaxStep) : 0.0;
    }
  } else {
    frame.timeJump = true;  // first frame since GL initialisation
  }
  lastClock = now;
  frame.frameIndex = frameCounter++;
  time += step;
  frame.time = time;
  frame.dt = float(step);

  // Beat: follows the host's bar phase once it moves; counts bars from its wraps. A host that
  // never moves it gets a beat run from the tempo.
  frame.bpm = usableTempo(tempo());
  const float phase = barPhase();
  if (std::isfinite(phase) && std::fabs(phase - lastBarPhase) > kPhaseEpsilon) {
    if (phase < lastBarPhase - 0.5f) barCount += 1.0;
    hostPhaseSeen = true;
    lastBarPhase = phase;
    beat = (double(phase) + barCount) * 4.0;
  } else if (!hostPhaseSeen) {
    beat += double(frame.bpm) * step / 60.0;
  }
  frame.beat = beat;

  try {
    if (!glBuilt) {
      buildGl();
      gl.BindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
      gl.Viewport(frame.viewportX, frame.viewportY, frame.viewportWidth, frame.viewportHeight);
    }
  } catch (...) {
    effectReady = false;  // an allocation failure in the build: pass the input through
  }

  bool passThrough = !effectReady;
  if (effectReady) {
    try {
      onRender(frame);
    } catch (...) {
      passThrough = true;  // this frame only; the next one draws again
      // Whatever the effect left bound or masked must not spoil the copy of the input.
      closeFrame(frame);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, frame.hostFramebuffer);
    gl.Viewport(frame.viewportX, frame.viewportY, frame.viewportWidth, frame.viewportHeight);
    gl.Disable(GL_SCISSOR_TEST);
  }
  if (passThrough) {
    gl.Disable(GL_BLEND);
    if (frame.inputTexture != 0 && !compositeProgram.empty()) {
      drawComposite(compositeProgram, vertexArray, frame.inputTexture, frame.maxU, frame.maxV,
                    1.0f);
    } else {
      gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
    }
  }
  closeFrame(frame);
  return ffgl::kSuccess;
}

}  // namespace fx
