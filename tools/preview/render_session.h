// One module instance set up exactly as `marovesque render` sets it up: the module loaded at
// run time, the slice source chosen by the options, every setting checked and sent, the look
// written by a second frame, and the watcher given time to publish the file's slices. The
// render and check commands both draw through it, so what they measure is what they render.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"
#include "render_options.h"

namespace preview {

// A fresh folder in the temporary folder, removed with everything in it when the object
// goes. Symbolic links inside are removed, never followed.
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool create(const std::string& prefix);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The screen setup file of the demo (compiled-in path, or beside the tool); empty when none.
std::string findDemo();

// The option's input picture: a PNG file or a generated pattern of the frame's size. Prints
// the reason as `tool: ...` when it fails.
bool loadInput(const RenderOptions& o, const char* tool, hostlib::Image* picture);

// Translates and sends one "Name=value" setting; false when it cannot be sent.
bool sendNamed(const hostlib::Instance& instance, const std::vector<hostlib::ParamInfo>& params,
               const std::string& setting);

class RenderSession {
 public:
  RenderSession();
  ~RenderSession();
  RenderSession(const RenderSession&) = delete;
  RenderSession& operator=(const RenderSession&) = delete;

  // Resolves the slices, makes the GL context, loads the module and checks every setting.
  // Messages go to stderr as `tool: ...`. Returns 0 when ready, otherwise the exit status.
  int open(const RenderOptions& o, const char* tool);

  // Makes the instance for `target`, sends the settings, applies the look and waits for the
  // slices (drawing the look frames from `input`). Returns 0 when ready, otherwise the exit
  // status.
  int start(const hostlib::InputTexture& input, const hostlib::HostFramebuffer& target);

  // Deletes the instance (with the context current) and de-initialises the module.
  void close();

  hostlib::Instance& instance() { return *instance_; }
  const std::vector<hostlib::ParamInfo>& params() const { return params_; }
  hostlib::GlContext& context() { return context_; }
  // The screen setup file the plug-in reads (demo, --file, --documents); empty for the grid
  // and the full frame.
  const std::string& setupFile() const { return setupFile_; }

 private:
  struct Redirect;
  const char* tool_ = "marovesque";
  std::unique_ptr<Redirect> redirect_;
  std::string setupFile_;
  int sliceCount_ = 0;
  hostlib::GlContext context_;
  std::unique_ptr<hostlib::Module> module_;
  std::vector<hostlib::ParamInfo> params_;
  std::vector<ParamWrite> writes_;
  float lookValue_ = 0.0f;
  bool hasLook_ = false;
  std::uint32_t lookIndex_ = 0;
  std::string presetText_;
  float sliceMode_ = 0.0f;
  std::unique_ptr<hostlib::Instance> instance_;
};

}  // namespace preview
