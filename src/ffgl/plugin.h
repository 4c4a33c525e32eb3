// The base class every effect object derives from, in the role the FFGL SDK's plug-in class
// plays for other effects: it owns the declared host parameters, the declared input counts
// and capabilities, and the host's time, tempo and host information; plugMain routes each host
// call to one of the virtual operations below. The defaults are the SDK's: they succeed, except
// the frame call, which fails until an effect draws.
#pragma once

#include <string>

#include "ffgl/abi.h"
#include "ffgl/param_registry.h"

namespace ffgl {

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  virtual ~Plugin() = default;

  // ---- Routed host calls. Every one runs on the host's render thread. ----

  // Code 18, after construction, with the host's GL context current. The viewport record is
  // the host's and lives only during the call. On failure plugMain calls deinitGl and deletes
  // the object. Default: keeps the viewport, succeeds.
  virtual FFResult initGl(const ViewportStruct& viewport);
  // Code 19 (before the object is deleted) and a failed initGl. GL context current.
  virtual FFResult deinitGl() { return kSuccess; }

  // Parameter calls (codes 7, 8, 9). Codes 8 and 9 go to the text handlers for parameters
  // declared with type 100 or 14, to the float handlers otherwise. Defaults: fail, or 0 / null.
  virtual const char* getParameterDisplay(FFUInt32 index);
  virtual FFResult setFloatParameter(FFUInt32 index, float value);
  virtual FFResult setTextParameter(FFUInt32 index, const char* text);
  virtual float getFloatParameter(FFUInt32 index);
  virtual const char* getTextParameter(FFUInt32 index);

  // Code 17: one frame into the host's bound framebuffer. plugMain has checked the pointer;
  // the record's texture list is the host's and is not checked. Default: fails.
  virtual FFResult processOpenGl(const ProcessOpenGLStruct& frame);

  // Code 20: host time in seconds. Default: stored in hostTime(), succeeds.
  virtual FFResult setTime(double seconds);
  // Code 38. Default: stored in tempo() and barPhase(), succeeds.
  virtual FFResult setBeatInfo(float bpm, float barPhase);
  // Code 39. Default: both texts copied into hostName() / hostVersion(), succeeds.
  virtual FFResult setHostInfo(const char* name, const char* version);
  // Code 40 (Hz). Default: stored, succeeds.
  virtual FFResult setSampleRate(FFUInt32 rate);
  // Code 23, the new output size. Default: stored in viewport(), succeeds.
  virtual FFResult resize(const ViewportStruct& viewport);
  // Codes 21 and 22. Defaults succeed.
  virtual FFResult connect() { return kSuccess; }
  virtual FFResult disconnect() { return kSuccess; }
  // Code 16: whether input channel is used. Default: in use below the maximum input count.
  virtual FFResult getInputStatus(FFUInt32 channel);
  // Code 41, answered by the parameter prototype. Unknown indices report {0, 1}, as hosts
  // expect. Default: the declared range. Overridden by effects that react to the query.
  virtual void getRange(FFUInt32 index, RangeStruct& range);
  // Code 6 for float-valued parameters, answered by the parameter prototype; index is known.
  // Default: the declared default. Overridden by effects whose value units can change.
  virtual float getFloatDefault(FFUInt32 index);

  // ---- Declared state, read by plugMain. ----

  const ParamRegistry& params() const { return params_; }
  ParamRegistry& params() { return params_; }
  FFUInt32 minInputs() const { return minInputs_; }
  FFUInt32 maxInputs() const { return maxInputs_; }
  bool timeSupported() const { return timeSupported_; }
  bool topLeftSupported() const { return topLeftSupported_; }

  // ---- What the host told the object; derived classes read these. ----

  // Beats per minute as the host last sent it (code 38); 120 until then. Not checked: the
  // host may send 0 or NaN.
  float tempo() const { return tempo_; }
  // Position in the current bar, 0..1 (code 38); 0 until then.
  float barPhase() const { return barPhase_; }
  // Host time in seconds (code 20); 0 until then.
  double hostTime() const { return hostTime_; }
  // Output pixels, lower-left origin: the viewport of code 18, or of the last code 23.
  const ViewportStruct& viewport() const { return viewport_; }
  const std::string& hostName() const { return hostName_; }
  const std::string& hostVersion() const { return hostVersion_; }
  FFUInt32 sampleRate() const { return sampleRate_; }

 protected:
  void setMinInputs(FFUInt32 n) { minInputs_ = n; }
  void setMaxInputs(FFUInt32 n) { maxInputs_ = n; }
  void setTimeSupported(bool on) { timeSupported_ = on; }

 private:
  ParamRegistry params_;
  FFUInt32 minInputs_ = 0;
  FFUInt32 maxInputs_ = 0;
  bool timeSupported_ = true;
  bool topLeftSupported_ = false;

  float tempo_ = 120.0f;
  float barPhase_ = 0.0f;
  double hostTime_ = 0.0;
  ViewportStruct viewport_{0, 0, 0, 0};
  std::string hostName_;
  std::string hostVersion_;
  FFUInt32 sampleRate_ = 0;
};

}  // namespace ffgl
