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
  return linePass.create() && fillPass.create();
}

void Marovesque::onGlDeinit() {
  sceneGpu.release();
  linePass.release();
  fillPass.release();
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

  drawBackground(frame);

  // Everything after this is premultiplied and goes over what is there.
  gl.Enable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  const Rgba fill = fillColourOf(*this);
  if (fill.a > kMinFill) {
    fillPass.prepare(scene);  // the coverage mask, made once per geometry build
    fillPass.draw(sceneGpu, fill, float(frame.viewportWidth), float(frame.viewportHeight));
  }

  linePass.draw(sceneGpu, buildLineStyle(*this, phases, request), sceneTraitsOf(scene),
                currentFrameMapping(scene.layoutWidth(), scene.layoutHeight()));
  gl.Disable(GL_BLEND);
}

void Marovesque::drawBackground(const fx::FrameInfo& frame) {
  // The input at "Source Mix", or transparent black.
  gl.Disable(GL_BLEND);
  if (value(kRowFrameOnly) > 0.5f || frame.inputTexture == 0) {
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  } else {
    fx::drawComposite(compositeProgram(), vertexArray(), frame.inputTexture, frame.maxU, frame.maxV,
                      value(kRowSourceMix));
  }
}
