// The soak driver: a host that keeps the module busy for a given time, the way a long show
// does and worse, and samples the process's resources to see that nothing grows.
//
// Per frame: one parameter of one instance set to the next value of its sweep (range ends,
// default, middle, NaN, infinities, huge and tiny values; texts of every kind), looks cycled,
// a frame drawn by every live instance. Every half second the setup file is rewritten in place
// (truncated, then written in chunks, so the watcher also meets it half written), every few
// seconds an instance is destroyed and another created, and the frame size changes.
//
// Samples (every --sample seconds), each settled (the instances replaced by fresh ones on a
// fixed setup, so that every sample meets the same state; --settle 0 samples the run's own
// state): the module's own heap (module_heap below), live GL object names of each kind (names
// 1..8191; programs and shaders: every name handed out so far, as Mesa never reuses them),
// threads (/proc/self/task) and open files (/proc/self/fd); beside them, for telling causes
// apart, resident memory, the allocator's account (mallinfo2: bytes in use and held free),
// resident memory after malloc_trim(0) with --trim 1, the GL driver's compiled code, and the
// shader and program names handed out so far (one per compile or link). "Flat": after the
// warm-up (the first 10 % of the run, and at least one sweep of every parameter), the largest
// value of the last quarter is at most the largest of the first quarter, plus the series'
// slack. Judged: the module's heap (unless --judge-memory 0), GL names, threads and files; GL
// errors are counted through hostlib's debug mode. At the end the heap is read with every
// instance gone, then with the GL context destroyed too.
//
//   marovesque_soak [--seconds N] [--sample S] [--module PATH] [--setups DIR] [--out DIR]
//                   [--judge-memory 0|1] [--churn 0|1] [--instances N] [--rewrite 0|1]
//                   [--sweep 0|1] [--looks 0|1] [--resize 0|1] [--trim 0|1] [--probe K]
//                   [--churn-every S] [--teardown 0|1] [--settle 0|1] [--gl-debug 0|1]
// Run shapes, for telling causes apart: --churn-every sets the seconds between one instance
// going and another coming (3); --churn 0 keeps the first --instances instances (2) for the
// whole run; --rewrite, --sweep, --looks and --resize 0 leave the setup file, the parameters,
// the look and the frame size alone. --probe K leaves the module out: each instance is then
// the driver's own K line programs (the module's shader sources, built with the driver's GL
// calls) drawing one quad each per frame, so that the churn's cost in the GL driver and the
// allocator shows without any code of the module running. --teardown 0 ends the process right
// after the report, everything still alive (for a heap profiler's list of what was held at the
// end); --gl-debug 0 runs without hostlib's GL debug mode.
// Writes DIR/soak.csv, DIR/soak.svg and DIR/summary.txt; exit code 0 when everything judged
// stayed flat and no GL error was raised inside the module.
#include <GL/glcorearb.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/shader_sources.h"
#include "hostlib/gl_host.h"
#include "hostlib/gl_host_internal.h"
#include "hostlib/host.h"
#include "render/line_program.h"

// ---- The module's heap ----
// The driver replaces the process's global operator new and delete (the module's, the GL
// driver's and its own calls all come here). Each block carries a header in front: its size,
// the offset back to the block malloc gave, and whether the code that called operator new lies
// in the module's mapped code. The live bytes of the module's blocks are summed. What the
// module gets through the standard library's out-of-line code (growing a std::string, a
// thread's state) counts as the library's: the figure is the module's own `new` and its
// containers, a lower bound of its heap, and it holds none of the GL driver's memory.
namespace module_heap {

std::atomic<std::uintptr_t> codeBegin{0}, codeEnd{0};  // the module's code, once loaded
std::atomic<long long> liveBytes{0};
constexpr std::size_t kHeader = 16;  // keeps malloc's 16-byte alignment

struct Header {
  std::size_t size;
  std::size_t offsetAndOwner;  // bytes back to malloc's block, times 2; +1 when the module's
};

void* take(std::size_t size, std::size_t align, const void* caller) {
  if (align < kHeader) align = kHeader;
  const std::size_t total = size + align;
  void* raw = align == kHeader ? std::malloc(total)
                               : std::aligned_alloc(align, (total + align - 1) / align * align);
  if (!raw) return nullptr;
  char* user = static_cast<char*>(raw) + align;
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  const bool module = at >= codeBegin.load(std::memory_order_relaxed) &&
                      at < codeEnd.load(std::memory_order_relaxed);
  Header* h = reinterpret_cast<Header*>(user - kHeader);
  h->size = size;
  h->offsetAndOwner = align * 2 + (module ? 1 : 0);
  if (module) liveBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
  return user;
}

void give(void* user) {
  if (!user) return;
  const Header* h = reinterpret_cast<const Header*>(static_cast<char*>(user) - kHeader);
  if (h->offsetAndOwner & 1)
    liveBytes.fetch_sub(static_cast<long long>(h->size), std::memory_order_relaxed);
  std::free(static_cast<char*>(user) - h->offsetAndOwner / 2);
}

void* takeOrThrow(std::size_t size, std::size_t align, const void* caller) {
  void* p = take(size ? size : 1, align, caller);
  if (!p) throw std::bad_alloc();
  return p;
}

// Finds the module's executable segments among the loaded objects (by the file name's end,
// as the test host loads a private copy under a longer name).
void locate(const std::string& fileName) {
  struct Search {
    std::string name;
    std::uintptr_t begin = 0, end = 0;
  } search{fileName};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.size() < s->name.size() ||
            name.compare(name.size() - s->name.size(), s->name.size(), s->name) != 0)
          return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
          const std::uintptr_t b = info->dlpi_addr + ph.p_vaddr;
          if (!s->begin || b < s->begin) s->begin = b;
          s->end = std::max<std::uintptr_t>(s->end, b + ph.p_memsz);
        }
        return 1;
      },
      &search);
  codeBegin = search.begin;
  codeEnd = search.end;
}

}  // namespace module_heap

#define SOAK_CALLER __builtin_return_address(0)
void* operator new(std::size_t n) { return module_heap::takeOrThrow(n, 0, SOAK_CALLER); }
void* operator new[](std::size_t n) { return module_heap::takeOrThrow(n, 0, SOAK_CALLER); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return module_heap::take(n ? n : 1, 0, SOAK_CALLER);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return module_heap::take(n ? n : 1, 0, SOAK_CALLER);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return module_heap::takeOrThrow(n, std::size_t(a), SOAK_CALLER);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return module_heap::takeOrThrow(n, std::size_t(a), SOAK_CALLER);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return module_heap::take(n ? n : 1, std::size_t(a), SOAK_CALLER);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return module_heap::take(n ? n : 1, std::size_t(a), SOAK_CALLER);
}
void operator delete(void* p) noexcept { module_heap::give(p); }
void operator delete[](void* p) noexcept { module_heap::give(p); }
void operator delete(void* p, std::size_t) noexcept { module_heap::give(p); }
void operator delete[](void* p, std::size_t) noexcept { module_heap::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { module_heap::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { module_heap::give(p); }
void operator delete(void* p, std::align_val_t) noexcept { module_heap::give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { module_heap::give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { module_heap::give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { module_heap::give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  module_heap::give(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  module_heap::give(p);
}
#undef SOAK_CALLER

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  double t = 0;  // seconds since the start
  long rssKb = 0;
  long rssTrimmedKb = -1;  // after malloc_trim(0); -1 when the run does not trim
  long heapInUseKb = 0;    // the allocator's bytes handed out (mallinfo2 uordblks + hblkhd)
  long heapFreeKb = 0;     // the allocator's bytes held free inside its arenas (fordblks)
  long moduleHeapKb = 0;   // live bytes of the module's own operator new (module_heap above)
  long codeKb = 0;         // resident in anonymous executable mappings: the GL driver's JIT code
  long namesHanded = 0;    // shader and program names handed out so far: one per compile or link
  long frames = 0;         // frames drawn so far, all instances
  long instancesMade = 0;  // instances created so far
  hostlib::GlObjectCounts gl;
  long threads = 0;
  long files = 0;
  int glNames() const {
    return gl.textures + gl.buffers + gl.programs + gl.shaders + gl.vertexArrays + gl.framebuffers;
  }
};

long residentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

long openFiles() {
  std::error_code ec;
  long n = 0;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// The allocator's account over all its arenas, in kB.
void heapKb(long* inUse, long* free) {
  const struct mallinfo2 m = mallinfo2();
  *inUse = long((m.uordblks + m.hblkhd) / 1024);
  *free = long(m.fordblks / 1024);
}

// Resident kB of anonymous executable mappings (/proc/self/smaps): code the GL driver compiled
// at run time, which lives outside the allocator's arenas.
long anonymousCodeKb() {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool counted = false;
  long kb = 0;
  while (std::getline(in, line)) {
    // A mapping's first line: "start-end perms offset dev inode [path]".
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, path;
      fields >> range >> perms >> offset >> dev >> inode >> path;
      counted = perms.size() > 2 && perms[2] == 'x' && inode == "0" && path.empty();
    } else if (counted && line.rfind("Rss:", 0) == 0) {
      kb += std::strtol(line.c_str() + 4, nullptr, 10);
    }
  }
  return kb;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rewrites the file in place in 16 KiB chunks, as a host saving its setup does.
void rewriteInPlace(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  constexpr size_t kChunk = 16384;
  for (size_t at = 0; at < text.size(); at += kChunk) {
    std::fwrite(text.data() + at, 1, std::min(kChunk, text.size() - at), f);
    std::fflush(f);
  }
  std::fclose(f);
}

// Values every float parameter is swept through, whatever its range.
std::vector<float> sweepValues(const hostlib::ParamInfo& p) {
  const float inf = std::numeric_limits<float>::infinity();
  const float lo = p.minValue, hi = p.maxValue;
  std::vector<float> v = {p.defaultValue,
                          lo,
                          hi,
                          0.5f * (lo + hi),
                          std::nanf(""),
                          inf,
                          -inf,
                          1e30f,
                          -1e30f,
                          1e-40f,
                          -0.0f,
                          lo - 1.0f,
                          hi + 1.0f,
                          std::numeric_limits<float>::max()};
  for (const hostlib::OptionElement& e : p.elements) v.push_back(e.value);
  v.push_back(p.defaultValue);
  return v;
}

std::vector<std::string> sweepTexts(const std::string& setupPath) {
  return {"",
          "   ",
          std::string(4096, 'x'),
          "/nonexistent/folder/setup.xml",
          "\xff\xfe\x80",
          setupPath + "\n",
          "C:\\Users\\nobody\\Documents\\x.xml",
          setupPath};
}

// The driver's own GL entry points for --probe runs.
#define SOAK_PROBE_GL(X)                                 \
  X(PFNGLATTACHSHADERPROC, glAttachShader)               \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)         \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)             \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)             \
  X(PFNGLCREATESHADERPROC, glCreateShader)               \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)             \
  X(PFNGLDELETESHADERPROC, glDeleteShader)               \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)   \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced) \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)         \
  X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)       \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)               \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)   \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                 \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)               \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                     \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)

struct ProbeGl {
#define SOAK_PROBE_MEMBER(type, name) type name = nullptr;
  SOAK_PROBE_GL(SOAK_PROBE_MEMBER)
#undef SOAK_PROBE_MEMBER
  bool load() {
    bool ok = true;
#define SOAK_PROBE_LOAD(type, name)                                  \
  name = reinterpret_cast<type>(hostlib::detail::hostGlProc(#name)); \
  ok = ok && name;
    SOAK_PROBE_GL(SOAK_PROBE_LOAD)
#undef SOAK_PROBE_LOAD
    return ok;
  }
};

// An instance of the --probe runs: `count` line programs built from the module's own sources
// (each with a salt line, so that each is its own compile, the same K in every instance, as
// the module's instances build the same programs), drawn once each per frame. GL compiles a
// fragment program at its first draw, so drawing matters. Samplers get units of their own
// (samplers of different types on one unit would refuse the draw).
class ProbeInstance {
 public:
  ProbeInstance(const ProbeGl& gl, int count) : gl_(gl) {
    const LineProgramSources s = lineProgramSources(nullptr);
    const char* prelude = shaderSource("prelude.glsl");
    gl_.glGenVertexArrays(1, &vao_);
    for (int k = 0; k < count; ++k) {
      const std::string fragment = "#version 410 core\n#define FX_PROBE_SALT " + std::to_string(k) +
                                   "\n" + (prelude ? prelude : "") + s.fragmentBody;
      const GLuint program = gl_.glCreateProgram();
      for (const auto& [kind, text] :
           {std::pair<GLenum, const std::string*>{GL_VERTEX_SHADER, &s.vertex},
            {GL_FRAGMENT_SHADER, &fragment}}) {
        const GLuint shader = gl_.glCreateShader(kind);
        const char* source = text->c_str();
        gl_.glShaderSource(shader, 1, &source, nullptr);
        gl_.glCompileShader(shader);
        gl_.glAttachShader(program, shader);
        gl_.glDeleteShader(shader);  // goes with the program
      }
      gl_.glLinkProgram(program);
      GLint linked = 0, uniforms = 0;
      gl_.glGetProgramiv(program, GL_LINK_STATUS, &linked);
      if (!linked) {
        gl_.glDeleteProgram(program);
        continue;
      }
      gl_.glUseProgram(program);
      gl_.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
      int unit = 0;
      for (GLint u = 0; u < uniforms; ++u) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        gl_.glGetActiveUniform(program, GLuint(u), sizeof name, nullptr, &size, &type, name);
        const bool sampler =
            (type >= GL_SAMPLER_1D && type <= GL_SAMPLER_2D_SHADOW) ||
            (type >= GL_SAMPLER_1D_ARRAY && type <= GL_UNSIGNED_INT_SAMPLER_BUFFER) ||
            type == GL_SAMPLER_2D_RECT || type == GL_SAMPLER_BUFFER;
        if (sampler) gl_.glUniform1i(gl_.glGetUniformLocation(program, name), unit++);
      }
      gl_.glUseProgram(0);
      programs_.push_back(program);
    }
  }
  ~ProbeInstance() {
    for (GLuint p : programs_) gl_.glDeleteProgram(p);
    gl_.glDeleteVertexArrays(1, &vao_);
  }
  ProbeInstance(const ProbeInstance&) = delete;
  ProbeInstance& operator=(const ProbeInstance&) = delete;
  void draw() {
    gl_.glBindVertexArray(vao_);
    for (GLuint p : programs_) {
      gl_.glUseProgram(p);
      gl_.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1);
    }
    gl_.glUseProgram(0);
    gl_.glBindVertexArray(0);
  }

 private:
  const ProbeGl& gl_;
  GLuint vao_ = 0;
  std::vector<GLuint> programs_;
};

// A live instance: the module's, or in --probe runs the driver's own.
struct Live {
  std::unique_ptr<hostlib::Instance> instance;
  std::unique_ptr<ProbeInstance> probe;
};

double maxOf(const std::vector<Sample>& s, size_t from, size_t to, double (*f)(const Sample&)) {
  double m = -1e300;
  for (size_t i = from; i < to; ++i) m = std::max(m, f(s[i]));
  return m;
}

// Which series fail the run when they grow.
enum class Judged {
  kAlways,    // GL names, threads, files: no growth at all
  kByOption,  // the module's heap: with --judge-memory 1 (the default)
  kNever,     // reported beside it, for telling causes apart
};

struct Series {
  const char* name;
  const char* unit;
  double (*value)(const Sample& s);
  double slack;  // allowed growth of the last quarter's max over the first quarter's, fraction
  Judged judged;
};

// Resident memory, the allocator's account and the GL driver's code hold the GL driver's
// memory too, which grows with every new program drawn in new states and is only given back
// when the GL context goes (docs/soak.md): reported, not judged. The module's own heap is.
const Series kResident = {"resident memory", "kB", [](const Sample& s) { return double(s.rssKb); },
                          0.10, Judged::kNever};
const Series kResidentTrimmed = {"resident, trimmed", "kB",
                                 [](const Sample& s) { return double(s.rssTrimmedKb); }, 0.10,
                                 Judged::kNever};
const Series kHeapInUse = {"heap in use", "kB",
                           [](const Sample& s) { return double(s.heapInUseKb); }, 0.10,
                           Judged::kNever};
// Settled samples see the same state every time: 5 % is for the watcher, which may still be
// at work on the settled file when the sample is taken (a leak of the size that once grew
// resident memory, 0.5 MB per instance, is some 5 % of the module's heap per instance made).
const Series kModuleHeap = {"module's heap", "kB",
                            [](const Sample& s) { return double(s.moduleHeapKb); }, 0.05,
                            Judged::kByOption};
const Series kHeapFree = {"heap held free", "kB",
                          [](const Sample& s) { return double(s.heapFreeKb); }, -1, Judged::kNever};
const Series kCode = {"GL driver's code", "kB", [](const Sample& s) { return double(s.codeKb); },
                      -1, Judged::kNever};
const Series kGlNames = {"GL object names", "", [](const Sample& s) { return double(s.glNames()); },
                         0.0, Judged::kAlways};
const Series kThreads = {"threads", "", [](const Sample& s) { return double(s.threads); }, 0.0,
                         Judged::kAlways};
const Series kFiles = {"open files", "", [](const Sample& s) { return double(s.files); }, 0.0,
                       Judged::kAlways};

// A small SVG: one panel per series, time across, the flatness windows shaded.
void writeSvg(const std::string& path, const std::vector<const Series*>& series,
              const std::vector<Sample>& s, size_t warm, size_t q1End, size_t q4Begin) {
  std::ofstream out(path);
  const int w = 640, ph = 150, pad = 40;
  const int h = int(series.size()) * (ph + pad) + pad;
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h
      << "' font-family='sans-serif' font-size='11'>\n<rect width='100%' height='100%' "
         "fill='white'/>\n";
  const double tEnd = s.empty() ? 1 : std::max(1.0, s.back().t);
  auto x = [&](double t) { return pad + (w - 2 * pad) * t / tEnd; };
  for (size_t k = 0; k < series.size(); ++k) {
    const Series& se = *series[k];
    const int top = pad + int(k) * (ph + pad);
    double lo = 1e300, hi = -1e300;
    for (const Sample& v : s) lo = std::min(lo, se.value(v)), hi = std::max(hi, se.value(v));
    if (s.empty()) lo = 0, hi = 1;
    lo = std::min(lo, 0.0);
    if (hi <= lo) hi = lo + 1;
    hi *= 1.1;
    auto y = [&](double v) { return top + ph - ph * (v - lo) / (hi - lo); };
    if (!s.empty()) {
      out << "<rect x='" << x(s[warm].t) << "' y='" << top << "' width='"
          << x(s[q1End - 1].t) - x(s[warm].t) << "' height='" << ph
          << "' fill='#e8f0ff'/>\n<rect x='" << x(s[q4Begin].t) << "' y='" << top << "' width='"
          << x(s.back().t) - x(s[q4Begin].t) << "' height='" << ph << "' fill='#fff0e0'/>\n";
    }
    out << "<rect x='" << pad << "' y='" << top << "' width='" << w - 2 * pad << "' height='" << ph
        << "' fill='none' stroke='#888'/>\n";
    out << "<text x='" << pad << "' y='" << top - 6 << "'>" << se.name
        << (se.unit[0] ? std::string(" (") + se.unit + ")" : std::string()) << ": " << lo << " .. "
        << hi / 1.1 << "</text>\n<polyline fill='none' stroke='#c03020' points='";
    for (const Sample& v : s) out << x(v.t) << "," << y(se.value(v)) << " ";
    out << "'/>\n";
  }
  out << "<text x='" << pad << "' y='" << h - 12 << "'>time 0 .. " << tEnd
      << " s; blue: first quarter after warm-up, orange: last quarter</text>\n</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 120, sampleEvery = 2;
  // Whether resident memory's growth fails the run (1) or is only reported (0).
  bool judgeMemory = true;
  // Run shape (the options above): all on is the full soak.
  bool churn = true, rewrite = true, sweep = true, looks = true, resize = true, trim = false;
  size_t instances = 2;
  double churnEvery = 3;  // s between one instance going and another coming
  int probe = 0;
  // 0: the process ends right after the report, with every instance, the module and the GL
  // context still alive, so that a heap profiler lists all that was held at the end.
  bool teardown = true;
  // 1: every sample is taken settled (see below), so that samples compare what the churn left
  // and not the state the sample happened to meet.
  bool settle = true;
  bool glDebug = true;  // hostlib's GL debug mode, which counts the module's GL errors  // > 0: the
                        // driver's own programs instead of the module (ProbeInstance)
  std::string modulePath = MAROVESQUE_MODULE_PATH, setupsDir, outDir = ".";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--seconds")
      seconds = std::atof(v.c_str());
    else if (a == "--sample")
      sampleEvery = std::atof(v.c_str());
    else if (a == "--module")
      modulePath = v;
    else if (a == "--setups")
      setupsDir = v;
    else if (a == "--out")
      outDir = v;
    else if (a == "--judge-memory")
      judgeMemory = v != "0";
    else if (a == "--churn")
      churn = v != "0";
    else if (a == "--churn-every")
      churnEvery = std::max(0.01, std::atof(v.c_str()));
    else if (a == "--instances")
      instances = size_t(std::max(1, std::atoi(v.c_str())));
    else if (a == "--rewrite")
      rewrite = v != "0";
    else if (a == "--sweep")
      sweep = v != "0";
    else if (a == "--looks")
      looks = v != "0";
    else if (a == "--resize")
      resize = v != "0";
    else if (a == "--trim")
      trim = v != "0";
    else if (a == "--gl-debug")
      glDebug = v != "0";
    else if (a == "--settle")
      settle = v != "0";
    else if (a == "--teardown")
      teardown = v != "0";
    else if (a == "--probe")
      probe = std::max(0, std::atoi(v.c_str()));
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  fs::create_directories(outDir);
  long heapBeforeGl = 0, unused = 0;  // before the GL context and the module exist
  heapKb(&heapBeforeGl, &unused);

  // Setups cycled through the file: the project's fixtures, and the host-written ones.
  std::vector<std::string> setups;
  for (const char* name : {"two_screens.xml", "crlf_exponent.xml", "preferences_full.xml"})
    setups.push_back(readAll(std::string(MAROVESQUE_FIXTURES) + "/setups/" + name));
  if (!setupsDir.empty()) {
    std::error_code ec;
    for (fs::directory_iterator it(setupsDir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".xml" && it->file_size() < 2000000)
        setups.push_back(readAll(it->path().string()));
  }
  setups.push_back("<XmlState><ScreenSetup><screens><Screen><layers><Slice>");  // cut short
  const fs::path folder =
      fs::temp_directory_path() / ("marovesque_soak_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string setupPath = (folder / "setup.xml").string();
  rewriteInPlace(setupPath, setups[0]);
  // The settled samples' setup: the first fixture, in a file never rewritten.
  const std::string settledPath = (folder / "settled.xml").string();
  rewriteInPlace(settledPath, setups[0]);

  static size_t moduleErrors = 0;
  if (glDebug)
    hostlib::enableGlDebug([](const hostlib::GlErrorReport& r) {
      if (r.insideModule && moduleErrors++ < 5)
        std::fprintf(stderr, "GL error inside plugMain: %s\n", r.text.c_str());
    });
  hostlib::GlContext context;
  std::string error;
  if (!context.create(&error)) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 2;
  }
  auto module = hostlib::Module::load(modulePath, &error, true);
  if (!module || module->initialise() != ffgl::kSuccess) {
    std::fprintf(stderr, "module: %s\n", error.c_str());
    return 2;
  }
  module_heap::locate(fs::path(modulePath).filename().string());
  if (module_heap::codeEnd == 0) std::fprintf(stderr, "the module's code was not found\n");
  const std::vector<hostlib::ParamInfo> params = module->parameters();
  int presetIndex = -1, lookIndex = -1;
  for (const hostlib::ParamInfo& p : params) {
    if (p.name == "Preset File") presetIndex = int(p.index);
    if (p.name == "Look") lookIndex = int(p.index);
  }

  std::mt19937 random(12345);
  const int sizes[][2] = {{160, 90}, {64, 36}, {333, 187}, {640, 360}, {1, 1}, {97, 401}};
  size_t sizeAt = 0;
  hostlib::Image picture;
  hostlib::makePattern("checker", 320, 180, &picture);
  hostlib::InputTexture input;
  input.create(picture);
  hostlib::HostFramebuffer target;
  target.create(sizes[0][0], sizes[0][1]);
  target.bind();

  ProbeGl probeGl;
  if (probe > 0 && !probeGl.load()) {
    std::fprintf(stderr, "probe: a GL entry point is missing\n");
    return 2;
  }
  std::vector<Live> live;
  size_t instancesMade = 0;
  auto addInstance = [&](const std::string& presetPath) {
    target.bind();
    Live l;
    if (probe > 0) {
      l.probe = std::make_unique<ProbeInstance>(probeGl, probe);
    } else {
      l.instance = module->instantiate(hostlib::viewportOf(target));
      if (!l.instance) return;
      if (presetIndex >= 0) l.instance->setText(std::uint32_t(presetIndex), presetPath.c_str());
    }
    ++instancesMade;
    live.push_back(std::move(l));
  };
  while (live.size() < instances) addInstance(setupPath);

  const std::vector<std::string> texts = sweepTexts(setupPath);
  std::vector<std::vector<float>> sweeps;
  for (const hostlib::ParamInfo& p : params) sweeps.push_back(sweepValues(p));

  // Seconds a settled sample's fresh instances draw before it is taken.
  constexpr double kSettleSeconds = 0.5;
  std::vector<Sample> samples;
  const auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  double nextSample = 0, nextRewrite = 0.5, nextChurn = 3, nextResize = 2;
  // Parameters swept side by side: one sweep of all of them takes stride * 16 steps.
  constexpr size_t kParallel = 4;
  const size_t stride = (params.size() + kParallel - 1) / kParallel;
  // Without a sweep there is nothing to wait for beyond the first 10 %.
  double sweepDoneAt = sweep && probe == 0 ? -1 : 0;
  size_t paramAt = 0, step = 0, setupAt = 0, frames = 0, failedFrames = 0;
  unsigned look = 0;
  while (elapsed() < seconds) {
    const double now = elapsed();
    if (rewrite && now >= nextRewrite) {
      setupAt = (setupAt + 1) % setups.size();
      rewriteInPlace(setupPath, setups[setupAt]);
      nextRewrite += 0.5;
    }
    if (churn && now >= nextChurn) {
      // One instance goes, another comes; between one and three stay alive.
      if (!live.empty()) {
        target.bind();
        live.erase(live.begin() + long(random() % live.size()));
      }
      addInstance(setupPath);
      if (live.size() < 3 && random() % 2) addInstance(setupPath);
      nextChurn = std::max(nextChurn + churnEvery, elapsed());
    }
    if (resize && now >= nextResize) {
      sizeAt = (sizeAt + 1) % std::size(sizes);
      target.release();
      target.create(sizes[sizeAt][0], sizes[sizeAt][1]);
      target.bind();
      for (const Live& l : live)
        if (l.instance) l.instance->resize(hostlib::viewportOf(target));
      nextResize += 2;
    }
    // One step of the sweep of kParallel parameters per frame, on every instance.
    for (size_t k = 0; sweep && probe == 0 && k < kParallel; ++k) {
      const size_t at = (paramAt + k * stride) % params.size();
      const hostlib::ParamInfo& p = params[at];
      const std::vector<float>& sweep = sweeps[at];
      for (const Live& l : live) {
        if (!l.instance) continue;
        if (p.isText()) {
          l.instance->setText(p.index, texts[step % texts.size()].c_str());
        } else {
          l.instance->setFloat(p.index, sweep[step % sweep.size()]);
        }
      }
    }
    for (const Live& l : live) {
      if (!l.instance) continue;
      if (looks && lookIndex >= 0 && step % 8 == 0)
        l.instance->setFloat(std::uint32_t(lookIndex), float(look));
      l.instance->setTime(now);
      l.instance->setBeatInfo(120.0f, float(std::fmod(now, 2.0) / 2.0));
    }
    if (step % 8 == 0) look = (look + 1) % 24;
    if (++step % 16 == 0) {
      // Back to a sane value before moving on, so that the sweeps of the next parameters are
      // seen in a working effect; the preset path back to the soak's file.
      for (size_t k = 0; sweep && probe == 0 && k < kParallel; ++k) {
        const hostlib::ParamInfo& p = params[(paramAt + k * stride) % params.size()];
        for (const Live& l : live) {
          if (!l.instance) continue;
          if (p.isText()) {
            l.instance->setText(
                p.index, int(p.index) == presetIndex ? setupPath.c_str() : p.defaultText.c_str());
          } else {
            l.instance->setFloat(p.index, p.defaultValue);
          }
        }
      }
      if (++paramAt == stride) {
        paramAt = 0;
        if (sweepDoneAt < 0) sweepDoneAt = now;  // every parameter has been swept once
      }
    }
    auto drawFrame = [&](const Live& l) {
      target.bind();
      if (l.probe) {
        l.probe->draw();
        return true;
      }
      return hostlib::processFrame(*l.instance, &input, target) == ffgl::kSuccess;
    };
    for (const Live& l : live) {
      ++frames;
      if (!drawFrame(l)) ++failedFrames;
    }
    if (now >= nextSample) {
      if (settle) {
        // Settled: the live instances turn to the first setup, read from a file of its own
        // (the watcher reads a new path at once), until its slices are in; then every
        // instance goes and `instances` fresh ones with default parameters draw a few frames
        // at the first size. Whatever the churn, the sweep and the rewrites left behind then
        // shows against the same state every time.
        auto drawAllFor = [&](double seconds, int atLeast) {
          const double until = elapsed() + seconds;
          for (int k = 0; k < atLeast || elapsed() < until; ++k) {
            for (const Live& l : live) {
              if (l.instance) l.instance->setTime(elapsed());
              drawFrame(l);
            }
          }
        };
        for (const Live& l : live)
          if (l.instance && presetIndex >= 0)
            l.instance->setText(std::uint32_t(presetIndex), settledPath.c_str());
        drawAllFor(kSettleSeconds, 2);
        target.bind();
        live.clear();
        if (sizeAt != 0) {
          sizeAt = 0;
          target.release();
          target.create(sizes[0][0], sizes[0][1]);
          target.bind();
        }
        while (live.size() < instances) addInstance(settledPath);
        drawAllFor(0, 3);
      } else {
        // GL objects are counted with the same number of instances alive (--instances),
        // each after a frame, so that samples compare whatever the churn left.
        while (live.size() > instances) {
          target.bind();
          live.pop_back();
        }
        while (live.size() < instances) addInstance(setupPath);
        for (const Live& l : live) drawFrame(l);
      }
      hostlib::glFinishAll();
      Sample s;
      s.t = now;
      s.rssKb = residentKb();
      s.frames = long(frames);
      s.instancesMade = long(instancesMade);
      s.namesHanded = long(hostlib::nextShaderName()) - 1;
      heapKb(&s.heapInUseKb, &s.heapFreeKb);
      s.codeKb = anonymousCodeKb();
      if (trim) {
        malloc_trim(0);
        s.rssTrimmedKb = residentKb();
      }
      s.moduleHeapKb = long(module_heap::liveBytes.load() / 1024);
      if (settle && presetIndex >= 0) {
        // The churn's instances read the rewritten file again.
        for (const Live& l : live)
          if (l.instance) l.instance->setText(std::uint32_t(presetIndex), setupPath.c_str());
      }
      s.gl = hostlib::countGlObjects(8191, hostlib::nextShaderName());
      s.threads = long(hostlib::processThreadCount());
      s.files = openFiles();
      samples.push_back(s);
      nextSample += sampleEvery;
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  // The end's account: the heap with every instance gone and the module deinitialised, then
  // with the GL context destroyed too (which frees all the GL driver holds for it).
  long heapNoInstances = -1, heapNoContext = -1, moduleHeapEnd = -1;
  if (teardown) {
    target.bind();
    live.clear();
    module->deinitialise();
    input.release();
    target.release();
    heapKb(&heapNoInstances, &unused);
    moduleHeapEnd = long(module_heap::liveBytes.load() / 1024);
    context.destroy();
    heapKb(&heapNoContext, &unused);
  }

  // Flatness: the first quarter after warm-up against the last quarter.
  const size_t n = samples.size();
  // Warm-up: the first 10 % of the run, and at least until every parameter has been swept
  // once (every cache has then seen its keys).
  size_t warm = n / 10;
  while (warm < n && (sweepDoneAt < 0 || samples[warm].t < sweepDoneAt)) ++warm;
  if (warm + 8 > n) {
    std::fprintf(stderr, "run too short: one sweep of every parameter took %.0f s of %.0f s\n",
                 sweepDoneAt, seconds);
    warm = n / 10;
  }
  const size_t q1End = std::max(warm + 1, warm + (n - warm) / 4),
               q4Begin = n - std::max<size_t>(1, (n - warm) / 4);
  bool flat = n >= 8;
  std::ostringstream summary;
  summary << "run: " << seconds << " s, " << n << " samples (warm-up "
          << (n ? samples[warm].t : 0.0) << " s; every parameter swept once in " << sweepDoneAt
          << " s), " << frames << " frames (" << failedFrames
          << " refused), GL errors: " << hostlib::glErrorCount()
          << " (inside plugMain: " << moduleErrors << ")\n";
  // With --trim, what stays resident once the allocator has returned its free pages too.
  std::vector<const Series*> series = {&kResident};
  if (trim) series.push_back(&kResidentTrimmed);
  for (const Series* se :
       {&kHeapInUse, &kModuleHeap, &kHeapFree, &kCode, &kGlNames, &kThreads, &kFiles})
    series.push_back(se);
  for (const Series* se : series) {
    if (n < 8) break;
    const double first = maxOf(samples, warm, q1End, se->value);
    const double last = maxOf(samples, q4Begin, n, se->value);
    const bool ok = se->slack < 0 || last <= first * (1.0 + se->slack) + 1e-9;
    const bool judged =
        se->judged == Judged::kAlways || (se->judged == Judged::kByOption && judgeMemory);
    if (judged) flat = flat && ok;
    char line[200];
    std::snprintf(
        line, sizeof line,
        "%-18s first quarter max %.0f, last quarter max %.0f (%+.1f %%), start %.0f: %s\n",
        se->name, first, last, first > 0 ? 100.0 * (last - first) / first : 0.0,
        se->value(samples[0]),
        !judged ? (se->slack < 0 || ok ? "reported" : "grows (reported, not judged)")
                : (ok ? "flat" : "GROWS"));
    summary << line;
  }
  if (n >= 8) {
    const Sample &a = samples[warm], &b = samples.back();
    char line[240];
    std::snprintf(line, sizeof line,
                  "after warm-up: %ld frames, %ld instances made, %ld shader and program names; "
                  "resident %+ld kB (%+.1f kB per instance made), heap in use %+ld kB\n",
                  b.frames - a.frames, b.instancesMade - a.instancesMade,
                  b.namesHanded - a.namesHanded, b.rssKb - a.rssKb,
                  b.instancesMade > a.instancesMade
                      ? double(b.rssKb - a.rssKb) / double(b.instancesMade - a.instancesMade)
                      : 0.0,
                  b.heapInUseKb - a.heapInUseKb);
    summary << line;
  }
  if (teardown) {
    char line[300];
    std::snprintf(line, sizeof line,
                  "heap in use at the end: %ld kB with every instance gone (the module's %ld kB), "
                  "%ld kB once the GL context is destroyed; %ld kB before the GL context and the "
                  "module existed\n",
                  heapNoInstances, moduleHeapEnd, heapNoContext, heapBeforeGl);
    summary << line;
  }
  if (n < 8) summary << "too few samples to judge\n";
  summary << (flat && moduleErrors == 0 ? "result: flat\n" : "result: NOT flat or GL errors\n");

  std::ofstream csv(outDir + "/soak.csv");
  csv << "seconds,rss_kb,rss_trimmed_kb,heap_in_use_kb,module_heap_kb,heap_free_kb,code_kb,"
         "textures,buffers,"
         "programs,"
         "shaders,vertex_arrays,framebuffers,threads,fds,frames,instances_made,names_handed\n";
  for (const Sample& s : samples)
    csv << s.t << "," << s.rssKb << "," << s.rssTrimmedKb << "," << s.heapInUseKb << ","
        << s.moduleHeapKb << "," << s.heapFreeKb << "," << s.codeKb << "," << s.gl.textures << ","
        << s.gl.buffers << "," << s.gl.programs << "," << s.gl.shaders << "," << s.gl.vertexArrays
        << "," << s.gl.framebuffers << "," << s.threads << "," << s.files << "," << s.frames << ","
        << s.instancesMade << "," << s.namesHanded << "\n";
  if (n >= 8) writeSvg(outDir + "/soak.svg", series, samples, warm, q1End, q4Begin);
  std::ofstream(outDir + "/summary.txt") << summary.str();
  std::fputs(summary.str().c_str(), stdout);
  const int code = flat && moduleErrors == 0 ? 0 : 1;
  if (!teardown) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
