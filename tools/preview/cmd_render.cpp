// marovesque render: drives the built module through plugMain in a headless OpenGL context,
// as a host would, and writes the frames it draws as PNG files, an animated GIF, or a
// timing next to a bare copy of the input. See usage() for the options and
// docs/render_tool.md for the decisions behind them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gpu/gl_table.h"
#include "gpu/shader_program.h"
#include "hostlib/gl_host.h"
#include "hostlib/host.h"
#include "render/composite.h"
#include "render_options.h"
#include "render_session.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using preview::ParamWrite;
using preview::RenderOptions;
using preview::SliceChoice;

// Also handed to the session and to loadInput, along with the options.
constexpr const char* kTool = "marovesque render";

// Returns the exit status for bad arguments, so that a caller can write `return usage()`.
int usage() {
  std::fprintf(
      stderr,
      "usage: marovesque render [slices] [--look NAME] [--set \"Parameter Name=value\"]...\n"
      "                         [--size WxH] [--input NAME|FILE.png] [--frames N] [--fps F]\n"
      "                         [--bpm B] [--out PATH.png] [--gif OUT.gif] [--bench]\n"
      "                         [--module PATH]\n"
      "slices (one of; without any, the built-in demo stage):\n"
      "  --file PATH          a screen setup file, handed to the plug-in as \"Preset File\"\n"
      "  --documents DIR      DIR stands in for the user's Documents folder in discovery\n"
      "  --grid CxR           a grid of C columns and R rows\n"
      "  --full-frame         the whole output\n"
      "  --look NAME          a ready-made look by name (\"Neon Runway\")\n"
      "  --set \"Name=value\"   a host parameter in real units; options by element name or\n"
      "                       index; toggles on/off; colours #RRGGBB or #RRGGBBAA; repeatable\n"
      "  --size WxH           output px (default 1920x1080)\n"
      "  --input NAME         black, checker, bars, gradient, or a PNG file (default checker)\n"
      "  --frames N --fps F   N frames paced F per second of real time (default 1 at 60)\n"
      "  --bpm B              sends tempo B and the matching bar phase before every frame\n"
      "  --out PATH.png       PNG output; several frames give PATH_0000.png, PATH_0001.png...\n"
      "  --gif OUT.gif        an animated GIF of the frames (2 s of frames without --frames)\n"
      "  --bench              median frame time against a bare copy of the input (30 frames\n"
      "                       without --frames, unpaced)\n"
      "  --module PATH        the module to load (default: the one built beside the tool)\n");
  return 2;
}

// Tests stderr and not stdout, because that is where Progress writes: the progress line still
// shows when stdout is redirected to a file.
bool stderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// PATH.png for a single frame; PATH_0000.png, PATH_0001.png, ... for several.
std::string framePath(const std::string& out, int index, int frames) {
  // A single frame keeps the name exactly as given, even without an extension.
  if (frames <= 1) return out;
  const fs::path path(out);
  char number[16];
  // With "out/a.png", index 3 and 10 frames the result is "out/a_0003.png". Four digits are a
  // minimum, so index 10000 simply takes five.
  std::snprintf(number, sizeof number, "_%04d", index);
  fs::path numbered = path.parent_path() / (path.stem().string() + number);
  // `+=` appends to the file name without a separator, where `/` would start a new path component.
  numbered += path.has_extension() ? path.extension().string() : std::string(".png");
  return numbered.string();
}

std::string shellQuote(const std::string& s) {
#if defined(_WIN32)
  return "\"" + s + "\"";
#else
  std::string out = "'";
  // Inside single quotes the shell gives no character a special meaning, but a single quote ends
  // them. Each one therefore closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
#endif
}

// The reference of --bench: the input drawn into the host framebuffer by the composite
// program alone, as the effect's own background draw does, and nothing else.
class BareCopy {
 public:
  // The function table has to be loaded before the program is built and before any call through
  // fx::gl, hence the order of the tests. A GL context must be current.
  bool create() {
    if (!fx::loadGlTable() || !fx::buildCompositeProgram(program_)) return false;
    fx::gl.GenVertexArrays(1, &vertexArray_);
    return vertexArray_ != 0;
  }
  void draw(const hostlib::InputTexture& input, const hostlib::HostFramebuffer& target) {
    target.bind();
    // With blending left on, the copy could mix with the frame already in the target instead of
    // replacing it.
    fx::gl.Disable(GL_BLEND);
    // The ratios give the share of the texture that the picture fills: 1920 px in a texture 2048
    // wide gives 0.9375. The casts keep the divisions from being done in integers.
    fx::drawComposite(program_, vertexArray_, input.name, float(input.width) / input.hardwareWidth,
                      float(input.height) / input.hardwareHeight, 1.0f);
    // Unbound again because the plug-in draws its next frame in the same context.
    fx::gl.UseProgram(0);
    fx::gl.BindVertexArray(0);
  }
  // Makes GL calls, so it has to run while the context still exists; cmdRender calls it before
  // closing the session. Zeroing the name keeps a second call from deleting the array twice.
  void release() {
    program_.release();
    if (vertexArray_ != 0) fx::gl.DeleteVertexArrays(1, &vertexArray_);
    vertexArray_ = 0;
  }

 private:
  fx::ShaderProgram program_;
  GLuint vertexArray_ = 0;
};

// Takes a copy because it sorts. An odd count gives the middle value, an even one the mean of the
// middle two: 4, 1, 3, 2 gives 2.5. No values give 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// "frame 12/120  9.8 fps  about 11 s left", rewritten in place; only on a terminal and only
// once the render has taken a second.
class Progress {
 public:
  explicit Progress(int total) : total_(total), enabled_(stderrIsTerminal()) {}
  void update(int done) {
    if (!enabled_) return;
    const double elapsed = secondsSince(start_);
    // At most ten updates a second, so that printing costs little even when frames are fast.
    if (elapsed < 1.0 || elapsed - lastPrint_ < 0.1) return;
    lastPrint_ = elapsed;
    // The mean rate since the start, not the latest one: 12 of 120 frames in 1.2 s gives 10 fps
    // and about 11 s left.
    const double rate = done / elapsed;
    std::fprintf(stderr, "\rframe %d/%d  %.1f fps  about %.0f s left   ", done, total_, rate,
                 rate > 0 ? (total_ - done) / rate : 0.0);
    shown_ = true;
  }
  void finish() {
    // Blanks the line only if one was printed, and leaves the cursor at its start for the messages
    // that follow.
    if (shown_) std::fprintf(stderr, "\r%60s\r", "");
  }

 private:
  // Starts when the object is made, so cmdRender creates it just before the frame loop.
  Clock::time_point start_ = Clock::now();
  int total_;
  bool enabled_;
  bool shown_ = false;
  double lastPrint_ = 0.0;
};

}  // namespace

int cmdRender(int argc, char** argv) {
  RenderOptions o;
  std::string error;
  if (!preview::parseRenderOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return usage();
  }
  preview::RenderSession session;
  // The session returns an exit status, with 0 for success, which is passed on unchanged.
  if (const int failure = session.open(o, kTool)) return failure;
  hostlib::Image picture;
  if (!preview::loadInput(o, kTool, &picture)) return 1;

  // Failures inside the frame loop and after it set this instead of returning, so the releases at
  // the end still run.
  int status = 0;
  {
    hostlib::InputTexture input;
    hostlib::HostFramebuffer target;
    if (!input.create(picture) || !target.create(o.width, o.height)) {
      std::fprintf(stderr, "%s: cannot make the textures\n", kTool);
      return 1;
    }
    if (const int failure = session.start(input, target)) return failure;
    hostlib::Instance* instance = &session.instance();

    // PNG frames go to --out; a GIF without --out is made from frames in a temporary folder.
    preview::TempFolder gifFrames;
    std::string pngOut = o.out;
    // When both --out and --gif are given, the GIF is built from the PNG files kept at --out and
    // no temporary folder is made.
    if (pngOut.empty() && !o.gif.empty()) {
      if (!gifFrames.create("marovesque-gif-")) {
        std::fprintf(stderr, "%s: cannot make a temporary folder\n", kTool);
        return 1;
      }
      pngOut = (gifFrames.path() / "frame.png").string();
    }

    BareCopy bare;
    if (o.bench && !bare.create()) {
      std::fprintf(stderr, "%s: cannot build the copy program for --bench\n", kTool);
      return 1;
    }
    std::vector<double> frameMs, copyMs;
    Progress progress(o.frames);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < o.frames; ++i) {
      const double t = i / o.fps;  // s since the first frame
      // Each frame waits for its own moment counted from the start, not for a fixed pause, so one
      // slow frame does not delay all later ones: at 60 fps frame 30 is due at 0.5 s. A benchmark
      // runs without waiting.
      if (!o.bench)
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
      instance->setTime(t);
      // The phase is the position within a bar of four beats, from 0 up to 1. A bar lasts 240 /
      // bpm seconds, so at 120 bpm it takes 2 s and t = 3 gives 0.5.
      if (o.bpm > 0) instance->setBeatInfo(float(o.bpm), float(std::fmod(t * o.bpm / 240.0, 1.0)));
      const Clock::time_point before = Clock::now();
      if (hostlib::failed(hostlib::processFrame(*instance, &input, target))) {
        std::fprintf(stderr, "%s: frame %d failed\n", kTool, i);
        status = 1;
        break;
      }
      if (o.bench) {
        // Timings include the GPU's work: llvmpipe renders at glFinish.
        hostlib::glFinishAll();
        // Taken before the PNG is written, so reading back and encoding stay out of the
        // measurement.
        frameMs.push_back(1e3 * secondsSince(before));
      }
      // Has to come before the bare copy below, which draws over the same target. Without --out
      // and --gif nothing is read back.
      if (!pngOut.empty()) {
        const std::string path = framePath(pngOut, i, o.frames);
        if (!hostlib::writePng(path, target.read(), &error)) {
          std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
          status = 1;
          break;
        }
      }
      if (o.bench) {
        // Alternating with the frames, so both see the same machine load.
        const Clock::time_point copyStart = Clock::now();
        bare.draw(input, target);
        // The same wait as for the plug-in's frame, so both medians include the finished GPU work.
        hostlib::glFinishAll();
        copyMs.push_back(1e3 * secondsSince(copyStart));
      }
      progress.update(i + 1);
    }
    progress.finish();
    const double elapsed = secondsSince(start);
    bare.release();

    if (status == 0 && !o.out.empty()) {
      if (o.frames == 1)
        std::printf("%s  %dx%d\n", o.out.c_str(), o.width, o.height);
      else
        std::printf("%s .. %s  %d frames %dx%d\n", framePath(o.out, 0, o.frames).c_str(),
                    framePath(o.out, o.frames - 1, o.frames).c_str(), o.frames, o.width, o.height);
    }
    // The plug-in animates by its own clock: frames that come later than 1/fps move further.
    const double interval = o.frames > 1 ? elapsed / (o.frames - 1) : 1.0 / o.fps;
    // The 5 % margin ignores small timing jitter: at 60 fps the note appears once frames come more
    // than 17.5 ms apart. N frames have N - 1 gaps, which is why the interval divides by one less.
    if (status == 0 && !o.bench && o.frames > 1 && interval > 1.05 / o.fps)
      std::fprintf(stderr,
                   "%s: note: frames came every %.1f ms instead of %.1f ms; the plug-in moves "
                   "by its own clock, so played at %g fps the PNGs run %.1fx fast\n",
                   kTool, 1e3 * interval, 1e3 / o.fps, o.fps, interval * o.fps);
    if (status == 0 && !o.gif.empty()) {
      // Shown at the pace the frames were drawn, so dashes move at their true speed; GIF
      // delays are whole hundredths of a second.
      const long delay = std::max(2L, std::lround(100.0 * std::max(interval, 1.0 / o.fps)));
      std::string command = "convert -delay " + std::to_string(delay) + " -loop 0";
      // Calls framePath with the same base and count as the writing loop, so the names match the
      // files just written.
      for (int i = 0; i < o.frames; ++i)
        command += " " + shellQuote(framePath(pngOut, i, o.frames));
      command += " " + shellQuote(o.gif);
      // convert has to finish while gifFrames is still in scope, as its folder may hold the source
      // frames.
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "%s: ImageMagick's convert failed to write %s\n", kTool,
                     o.gif.c_str());
        status = 1;
      } else {
        std::printf("%s  %d frames %dx%d, %ld/100 s each\n", o.gif.c_str(), o.frames, o.width,
                    o.height, delay);
      }
    }
    if (status == 0 && o.bench) {
      const double f = median(frameMs), c = median(copyMs);
      std::printf(
          "bench %dx%d, %d frames: median frame %.2f ms, bare copy of the input %.2f ms, "
          "ratio %.2fx\n",
          o.width, o.height, int(frameMs.size()), f, c, c > 0 ? f / c : 0.0);
    }
    // The session was started with this input and target, so it is closed before they are
    // released.
    session.close();
    input.release();
    target.release();
  }
  return status;
}
