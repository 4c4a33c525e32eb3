#include "host/marovesque.h"

#include "gpu/gl_table.h"
#include "gpu/shader_program.h"
#include "host/params.h"

Marovesque::Marovesque() : fx::FxPlugin(kPluginDesc) {}

Marovesque::~Marovesque() = default;

bool Marovesque::onGlInit() { return true; }

void Marovesque::onGlDeinit() {}

void Marovesque::onRender(const fx::FrameInfo& frame) {
  // Background of the render pass: the input at "Source Mix", or transparent black.
  fx::gl.Disable(GL_BLEND);
  if (value(kRowFrameOnly) > 0.5f || frame.inputTexture == 0) {
    fx::gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    fx::gl.Clear(GL_COLOR_BUFFER_BIT);
  } else {
    fx::drawComposite(compositeProgram, vertexArray, frame.inputTexture, frame.maxU, frame.maxV,
                      value(kRowSourceMix));
  }
}
