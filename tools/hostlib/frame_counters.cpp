/*
 * Counts the fragment-shader invocations of one plug-in frame by wrapping the host's processFrame
 * in a GL pipeline statistics query, and reads the process's resident memory from Linux's procfs.
 * create() has to run first with a context current: it fills a file-wide table of GL entry points,
 * checks that the context offers the query and generates the query object. Without that object
 * frames still run, but report -1 as their count.
 */
#include "hostlib/frame_counters.h"

#include <GL/glcorearb.h>

#include <cstring>
#include <fstream>
#include <string>

#include "hostlib/gl_host_internal.h"

namespace hostlib {

namespace {

// The entry points of the query, resolved for the context current at create().
struct QueryGl {
  PFNGLGETINTEGERVPROC getIntegerv = nullptr;
  PFNGLGETSTRINGIPROC getStringi = nullptr;
  PFNGLGENQUERIESPROC genQueries = nullptr;
  PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
  PFNGLBEGINQUERYPROC beginQuery = nullptr;
  PFNGLENDQUERYPROC endQuery = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC getQueryObjectui64v = nullptr;
};

QueryGl q;

template <typename T>
bool resolve(T* out, const char* name) {
  *out = reinterpret_cast<T>(detail::hostGlProc(name));
  return *out != nullptr;
}

// The chain stops at the first name that does not resolve, so the table may be relied on only
// after true.
bool loadQueryGl() {
  return resolve(&q.getIntegerv, "glGetIntegerv") && resolve(&q.getStringi, "glGetStringi") &&
         resolve(&q.genQueries, "glGenQueries") && resolve(&q.deleteQueries, "glDeleteQueries") &&
         resolve(&q.beginQuery, "glBeginQuery") && resolve(&q.endQuery, "glEndQuery") &&
         resolve(&q.getQueryObjectui64v, "glGetQueryObjectui64v");
}

// The query target is core from GL 4.6; before that only the extension offers it.
bool offersPipelineStatistics() {
  GLint major = 0, minor = 0, count = 0;
  q.getIntegerv(GL_MAJOR_VERSION, &major);
  q.getIntegerv(GL_MINOR_VERSION, &minor);
  // Version 4.6 or 5.0 passes here; 4.5 goes on to the extension list.
  if (major > 4 || (major == 4 && minor >= 6)) return true;
  q.getIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const char*>(q.getStringi(GL_EXTENSIONS, GLuint(i)));
    if (name && std::strcmp(name, "GL_ARB_pipeline_statistics_query") == 0) return true;
  }
  return false;
}

}  // namespace

bool FragmentCounter::create() {
  release();
  if (!loadQueryGl() || !offersPipelineStatistics()) return false;
  GLuint name = 0;
  q.genQueries(1, &name);
  query_ = name;
  return query_ != 0;
}

void FragmentCounter::release() {
  // A non-zero name means create() got through loadQueryGl(), so deleteQueries is set.
  if (query_ != 0) {
    const GLuint name = query_;
    q.deleteQueries(1, &name);
  }
  query_ = 0;
}

ffgl::FFResult FragmentCounter::processFrame(const Instance& instance, const InputTexture* input,
                                             const HostFramebuffer& target, std::int64_t* fragments,
                                             const int* viewport) {
  if (query_ == 0) {
    if (fragments) *fragments = -1;
    return hostlib::processFrame(instance, input, target, viewport);
  }
  q.beginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query_);
  // Qualified, because the bare name would find this member function instead of the free one.
  const ffgl::FFResult result = hostlib::processFrame(instance, input, target, viewport);
  q.endQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  GLuint64 count = 0;
  q.getQueryObjectui64v(query_, GL_QUERY_RESULT, &count);  // waits for the frame
  if (fragments) *fragments = std::int64_t(count);
  return result;
}

long residentKiB() {
  // "VmRSS:   5120 kB" gives 5120: stol skips the blanks and stops before the unit. If the file
  // cannot be opened, the loop never runs.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));  // "... kB"
  return -1;
}

}  // namespace hostlib
