/*
 * Supplies the fallback behaviour for host calls that a derived effect does not override. Setters
 * keep the host's values unchecked for the header's accessors to read back, while the range and
 * default queries look the index up among the declared parameters and fall back to fixed values.
 */
#include "ffgl/plugin.h"

namespace ffgl {

FFResult Plugin::initGl(const ViewportStruct& viewport) {
  viewport_ = viewport;
  return kSuccess;
}

const char* Plugin::getParameterDisplay(FFUInt32) { return nullptr; }
FFResult Plugin::setFloatParameter(FFUInt32, float) { return kFail; }
FFResult Plugin::setTextParameter(FFUInt32, const char*) { return kFail; }
float Plugin::getFloatParameter(FFUInt32) { return 0.0f; }
const char* Plugin::getTextParameter(FFUInt32) { return nullptr; }
FFResult Plugin::processOpenGl(const ProcessOpenGLStruct&) { return kFail; }

FFResult Plugin::setTime(double seconds) {
  hostTime_ = seconds;
  return kSuccess;
}

FFResult Plugin::setBeatInfo(float bpm, float barPhase) {
  tempo_ = bpm;
  barPhase_ = barPhase;
  return kSuccess;
}

// Both pointers are tested before either is stored, so a null leaves the earlier pair intact.
FFResult Plugin::setHostInfo(const char* name, const char* version) {
  if (!name || !version) return kFail;
  hostName_ = name;
  hostVersion_ = version;
  return kSuccess;
}

FFResult Plugin::setSampleRate(FFUInt32 rate) {
  sampleRate_ = rate;
  return kSuccess;
}

FFResult Plugin::resize(const ViewportStruct& viewport) {
  viewport_ = viewport;
  return kSuccess;
}

// With a maximum of 2, channels 0 and 1 are in use and channel 2 fails.
FFResult Plugin::getInputStatus(FFUInt32 channel) {
  return channel < maxInputs_ ? kInputInUse : kFail;
}

void Plugin::getRange(FFUInt32 index, RangeStruct& range) {
  const ParamDecl* decl = params_.find(index);
  range.min = decl ? decl->minValue : 0.0f;
  range.max = decl ? decl->maxValue : 1.0f;
}

float Plugin::getFloatDefault(FFUInt32 index) {
  const ParamDecl* decl = params_.find(index);
  return decl ? decl->defaultValue : 0.0f;
}

}  // namespace ffgl
