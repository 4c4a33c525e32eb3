#include "host/marovesque.h"

#include "host/line_style_build.h"
#include "host/params.h"
#include "host/scene_request_build.h"
#include "render/composite.h"
#include "slices/slice_source.h"

using fx::gl;

namespace {
constexpr float kMinFill = 0.001f;  // effective fill opacity below which no box is drawn
}  // namespace

Marovesque::Marovesque() : fx::FxPlugin(kPluginDesc) {}

Marovesque::~Marovesque() = default;

ffgl::FFResult Marovesque::initGl(const ffgl::ViewportStruct& viewport) {
  const ffgl::FFResult result = fx::FxPlugin::initGl(viewport);
  // The general line program is the big build: issued here, before the first frame, and
  // asked about from the first frame on without waiting. What was built for an earlier GL
  // initialisation goes first.
  linePass.release();
  if (result == ffgl::kSuccess) linePass.create();
  return result;
}

bool Marovesque::onGlInit() {
  sceneGpu.create();   // a missing object only leaves its draw out
  scene.invalidate();  // the new objects get every level
  return linePass.create() && fillPass.create() && glowPass.create();
}

void Marovesque::onGlDeinit() {
  sceneGpu.release();
  linePass.release();
  fillPass.release();
  glowPass.release();
}

void Marovesque::onRender(const fx::FrameInfo& frame) {
  // A look chosen since the last frame is written before anything reads the values.
  checkLook(*this, lastLook);

  SliceSource& slices = SliceSource::instance();
  SceneRequest request = buildSceneRequest(*this, frame, slices);
  applyStyleFields(*this, request);
  scene.update(request, slices.current());
  sceneGpu.sync(scene);
  advancePhases(*this, frame, request.dashPeriod, phases);

  linePass.beginFrame();
  const LineStyle style = buildLineStyle(*this, phases, request);
  const LineSceneTraits traits = sceneTraitsOf(scene);
  const FrameMapping mapping = currentFrameMapping(scene.layoutWidth(), scene.layoutHeight());
  const Rgba fill = fillColourOf(*this);
  const bool filled = fill.a > kMinFill;

  // A wide glow first, into its own target; without a fill it comes back with the
  // background in the same draw.
  const fx::FrameTarget target{frame.hostFramebuffer, frame.viewportX, frame.viewportY,
                               frame.viewportWidth, frame.viewportHeight};
  const bool glowApart = glowPass.render(linePass, sceneGpu, style, traits, mapping, target);
  drawBackground(frame, glowApart && !filled);

  // Everything after this is premultiplied and goes over what is there.
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  if (filled) {
    fillPass.prepare(scene);  // the coverage mask, made once per geometry build
    fillPass.draw(sceneGpu, fill, float(frame.viewportWidth), float(frame.viewportHeight));
    // The glow is light over the fill, as it is over the input.
    if (glowApart) glowPass.draw(vertexArray(), 0, 1.0f, 1.0f, 0.0f);
  }
  if (!glowApart) linePass.drawGlow(sceneGpu, style, traits, mapping);
  linePass.drawLines(sceneGpu, style, traits, mapping);
  gl.Disable(GL_BLEND);
}

void Marovesque::drawBackground(const fx::FrameInfo& frame, bool withGlow) {
  // The input at "Source Mix", or transparent black; with the glow of this frame added.
  gl.Disable(GL_BLEND);
  const bool input = value(kRowFrameOnly) <= 0.5f && frame.inputTexture != 0;
  if (withGlow) {
    glowPass.draw(vertexArray(), input ? frame.inputTexture : 0, frame.maxU, frame.maxV,
                  value(kRowSourceMix));
  } else if (input) {
    fx::drawComposite(compositeProgram(), vertexArray(), frame.inputTexture, frame.maxU, frame.maxV,
                      value(kRowSourceMix));
  } else {
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
}
