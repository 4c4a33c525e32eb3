// The test host's context on Linux: EGL on Mesa's surfaceless platform, no window or display
// server needed.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include "hostlib/gl_host.h"
#include "hostlib/gl_host_internal.h"

namespace hostlib {

namespace {

// The display is opened once and shared by every context. Only a success is stored, so a later
// call tries again after a failure.
EGLDisplay surfacelessDisplay(std::string* error) {
  static EGLDisplay display = EGL_NO_DISPLAY;
  if (display != EGL_NO_DISPLAY) return display;
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    detail::setError(error, "EGL has no eglGetPlatformDisplayEXT");
    return EGL_NO_DISPLAY;
  }
  EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) {
    detail::setError(error, "no surfaceless EGL display (Mesa's EGL_MESA_platform_surfaceless)");
    return EGL_NO_DISPLAY;
  }
  display = d;  // kept for the process: terminating it would end every context on it
  return display;
}

}  // namespace

namespace detail {

HostGlProc hostGlProc(const char* name) { return eglGetProcAddress(name); }

}  // namespace detail

// A context already held is destroyed first, so after a failure the object holds none.
bool GlContext::create(const Options& options, std::string* error) {
  destroy();
  EGLDisplay display = surfacelessDisplay(error);
  if (display == EGL_NO_DISPLAY) return false;
  // The bound API is per-thread state that decides which kind of context eglCreateContext makes;
  // the initial one is OpenGL ES.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    detail::setError(error, "eglBindAPI(EGL_OPENGL_API) failed");
    return false;
  }
  // Surface type 0 asks for no surface support. Left out, it would default to window support,
  // which a display without windows need not offer.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  eglChooseConfig(display, configAttributes, &config, 1, &configs);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      options.major,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      options.minor,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      options.core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                   : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                      EGL_CONTEXT_OPENGL_DEBUG,
                                      detail::glDebugRequested() ? EGL_TRUE : EGL_FALSE,
                                      EGL_NONE};
  // With no matching config the context is requested without one, which works where EGL supports
  // config-less contexts.
  EGLContext context = eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR,
                                        EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    char text[96];
    std::snprintf(text, sizeof text, "eglCreateContext(%d.%d %s) failed: 0x%x", options.major,
                  options.minor, options.core ? "core" : "compatibility", eglGetError());
    detail::setError(error, text);
    return false;
  }
  // Stored before the remaining steps because makeCurrent() reads both members and destroy() needs
  // them to clean up.
  display_ = display;
  context_ = context;
  if (!makeCurrent()) {
    detail::setError(error, "eglMakeCurrent failed");
    destroy();
    return false;
  }
  // Runs only once the context is current, since GL calls need one.
  if (!detail::loadHostGl()) {
    detail::setError(error, "GL entry points missing");
    destroy();
    return false;
  }
  detail::installGlDebugOutput();
  return true;
}

bool GlContext::makeCurrent() {
  if (!context_) return false;
  // With no surfaces there is no default framebuffer, so drawing has to go to framebuffer objects.
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void GlContext::releaseCurrent() {
  // Asks the thread for its current display instead of using the members, so it also releases a
  // context that another object made current.
  EGLDisplay display = eglGetCurrentDisplay();
  if (display != EGL_NO_DISPLAY)
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GlContext::anyCurrent() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

void GlContext::destroy() {
  if (!context_) return;
  // EGL puts off deleting a context that is still current, so this one is unbound first. Another
  // object's current context stays bound.
  if (eglGetCurrentContext() == context_)
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  // Makes a second destroy() return early. The display stays initialized for other contexts.
  context_ = nullptr;
}

}  // namespace hostlib
