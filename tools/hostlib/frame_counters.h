#pragma once

// Figures about a frame that do not depend on the machine's speed, measured from the host's
// side of the plug-in call: the fragment-shader invocations of everything one code-17 call
// draws (a pipeline statistics query around the call), and the process's resident memory.

#include <cstdint>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace hostlib {

// A GL_FRAGMENT_SHADER_INVOCATIONS query object (GL_ARB_pipeline_statistics_query, core in
// GL 4.6) for the context current at create(). Name 0 = none: the context offers no such
// query, and counting reports -1.
class FragmentCounter {
 public:
  FragmentCounter() = default;
  ~FragmentCounter() = default;  // release() needs the context current: call it explicitly
  FragmentCounter(const FragmentCounter&) = delete;
  FragmentCounter& operator=(const FragmentCounter&) = delete;

  // False when the current context has no pipeline statistics query.
  bool create();
  void release();
  bool valid() const { return query_ != 0; }

  // Code 17 as processFrame sends it, with the fragment-shader invocations of every draw the
  // plug-in made during the call in *fragments (-1 without the query). Reading the count waits
  // for the GPU to finish the frame: keep it out of timed loops.
  ffgl::FFResult processFrame(const Instance& instance, const InputTexture* input,
                              const HostFramebuffer& target, std::int64_t* fragments,
                              const int* viewport = nullptr);

 private:
  unsigned query_ = 0;
};

// Resident memory of the calling process in KiB (VmRSS of /proc/self/status), or -1 where the
// system does not tell. It counts every mapped page in memory: the module's heap, the GL
// driver's allocations (llvmpipe keeps textures, buffers and the compiled code of every
// program in process memory) and the host's own.
long residentKiB();

}  // namespace hostlib
