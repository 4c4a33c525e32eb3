// What the frame tests share: one headless GL context per process, and a host that loads a
// module, creates one instance and sends it frames with a padded input texture.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace frame_test {

// The process's context, made current (created on first use), unless the test has made a
// context of its own current first.
bool ensureContext(std::string* error = nullptr);

// The test effect's "Mode" elements (tests/modules/test_effect_module.cpp).
enum TestMode {
  kModeDraw = 0,
  kModeInitFails,
  kModeInitThrows,
  kModeProgramFails,
  kModeRenderThrows,
  kModeMessyState,
};

struct FrameHost {
  std::unique_ptr<hostlib::Module> module;
  std::unique_ptr<hostlib::Instance> instance;
  hostlib::Image picture;  // the input picture
  hostlib::InputTexture input;
  hostlib::HostFramebuffer target;

  ~FrameHost();
  // Loads the module, makes a gradient picture of width x height in a padded texture and a
  // target of the same size, and creates an instance. error tells what failed.
  bool open(const std::string& modulePath, int width = 64, int height = 48,
            std::string* error = nullptr);
  // Destroys the instance (code 19) and creates another one (code 18).
  bool reinstantiate();
  ffgl::FFResult frame(const int* viewport = nullptr) const;
  ffgl::FFResult frameAt(double hostTime) const;  // code 20, then a frame
  // Host index of the named parameter; -1 when there is none.
  int param(const std::string& name) const;
  bool setParam(const std::string& name, float value) const;
  // The test effect's "Report" as key=value pairs.
  std::map<std::string, std::string> report() const;
  double reportNumber(const std::string& key) const;
};

}  // namespace frame_test
