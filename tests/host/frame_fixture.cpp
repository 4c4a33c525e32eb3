/*
 * Stands in for a host around one loaded module: open() makes the GL context current, loads the
 * module, builds the input texture and target, then creates the instance. The frame and parameter
 * calls use that instance without checking it, so they need an open() that succeeded. Values come
 * back through the module's text parameter, which report() splits and reportNumber() converts.
 */
#include "frame_fixture.h"

#include <cstdlib>
#include <sstream>

namespace frame_test {

bool ensureContext(std::string* error) {
  static hostlib::GlContext context;
  static std::string reason;
  // A test that made a context of its own (another GL version) draws in that one.
  if (!context.valid() && hostlib::GlContext::anyCurrent()) return true;
  if (!context.valid() && !context.create(&reason)) {
    if (error) *error = reason;
    return false;
  }
  return context.makeCurrent();
}

FrameHost::~FrameHost() {
  // The instance goes first, since its destruction still runs module code.
  instance.reset();
  // Code 2 before the module goes, as hosts do: it stops the module's threads.
  if (module) module->deinitialise();
  input.release();
  target.release();
}

bool FrameHost::open(const std::string& modulePath, int width, int height, std::string* error) {
  if (!ensureContext(error)) return false;
  module = hostlib::Module::load(modulePath, error);
  if (!module) return false;
  if (!hostlib::makePattern("gradient", width, height, &picture) || !input.create(picture) ||
      !target.create(width, height)) {
    if (error) *error = "input texture or host framebuffer";
    return false;
  }
  if (!reinstantiate()) {
    if (error) *error = "instantiate (code 18) failed";
    return false;
  }
  return true;
}

bool FrameHost::reinstantiate() {
  // Without this reset the assignment below would create the new instance while the old one was
  // still alive.
  instance.reset();
  target.bind();
  instance = module->instantiate(hostlib::viewportOf(target));
  return instance != nullptr;
}

ffgl::FFResult FrameHost::frame(const int* viewport) const {
  return hostlib::processFrame(*instance, &input, target, viewport);
}

ffgl::FFResult FrameHost::frameAt(double hostTime) const {
  instance->setTime(hostTime);
  return frame();
}

int FrameHost::param(const std::string& name) const {
  const std::uint32_t count = module->parameterCount();
  for (std::uint32_t i = 0; i < count; ++i)
    if (module->parameterName(i) == name) return int(i);
  return -1;
}

bool FrameHost::setParam(const std::string& name, float value) const {
  const int index = param(name);
  return index >= 0 && !hostlib::failed(instance->setFloat(std::uint32_t(index), value));
}

std::map<std::string, std::string> FrameHost::report() const {
  std::map<std::string, std::string> pairs;
  const int index = param("Report");
  if (index < 0) return pairs;
  std::istringstream in(instance->getText(std::uint32_t(index)).value_or(""));
  std::string item;
  // Items split at white space and then at their first '=': "vp=8,4,40,30" gives key "vp". Items
  // without '=' are skipped, and a repeated key keeps its last value.
  while (in >> item) {
    const auto eq = item.find('=');
    if (eq != std::string::npos) pairs[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return pairs;
}

double FrameHost::reportNumber(const std::string& key) const {
  const auto pairs = report();
  const auto it = pairs.find(key);
  // A missing key gives -1; text that does not start with a number gives 0.
  return it == pairs.end() ? -1.0 : std::strtod(it->second.c_str(), nullptr);
}

}  // namespace frame_test
