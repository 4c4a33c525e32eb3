// The host-facing part of fx::FxPlugin: its parameter calls, answered by the store, and the
// value events raised when the effect itself changes a row.
#include "host/fx_plugin.h"

namespace fx {

FxPlugin::FxPlugin(const PluginDesc& desc) : store_(desc) {
  setMinInputs(1);  // an effect: exactly one input picture
  setMaxInputs(1);
  declareHostParams(store_, params());
}

FxPlugin::~FxPlugin() = default;

void FxPlugin::getRange(ffgl::FFUInt32 hostIndex, ffgl::RangeStruct& range) {
  ParamStore::switchToRangedValues();
  ffgl::Plugin::getRange(hostIndex, range);
}

float FxPlugin::getFloatDefault(ffgl::FFUInt32 hostIndex) {
  // A host that sends a normalised value would misread a real-unit default and reset the
  // parameter to its maximum.
  return store_.toHostUnits(hostIndex, ffgl::Plugin::getFloatDefault(hostIndex));
}

ffgl::FFResult FxPlugin::setFloatParameter(ffgl::FFUInt32 hostIndex, float x) {
  return store_.setFromHost(hostIndex, x) ? ffgl::kSuccess : ffgl::kFail;
}

float FxPlugin::getFloatParameter(ffgl::FFUInt32 hostIndex) { return store_.hostValue(hostIndex); }

ffgl::FFResult FxPlugin::setTextParameter(ffgl::FFUInt32 hostIndex, const char* text) {
  return store_.setTextFromHost(hostIndex, text) ? ffgl::kSuccess : ffgl::kFail;
}

const char* FxPlugin::getTextParameter(ffgl::FFUInt32 hostIndex) {
  return store_.hostText(hostIndex);
}

const char* FxPlugin::getParameterDisplay(ffgl::FFUInt32 hostIndex) {
  return store_.displayText(hostIndex);
}

void FxPlugin::markChanged(int hostIndex) {
  params().raiseEvent(static_cast<ffgl::FFUInt32>(hostIndex), ffgl::kEventValue);
}

void FxPlugin::setRowValue(int row, float value) {
  if (store_.setValue(row, value)) markChanged(store_.firstHostIndexOf(row));
}

void FxPlugin::setRowColor(int row, std::uint32_t rgb) {
  if (!store_.setColor(row, rgb)) return;
  const int first = store_.firstHostIndexOf(row);
  for (int k = 0; k < 3; ++k) markChanged(first + k);
}

}  // namespace fx
