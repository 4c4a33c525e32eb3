// The test host's context on Windows: WGL on a hidden window, as a host that renders
// off-screen makes one. A first, legacy context only serves to fetch
// wglCreateContextAttribsARB, which then makes the versioned (4.1 core) context. The host
// links opengl32; the plug-in never does (it resolves everything at run time).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "hostlib/gl_host.h"
#include "hostlib/gl_host_internal.h"

namespace hostlib {

namespace {

// From the WGL_ARB_create_context and WGL_ARB_create_context_profile extensions.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;
constexpr int kWglContextCompatibilityProfileBit = 0x0002;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const wchar_t kWindowClass[] = L"HostlibHiddenGlWindow";

bool registerWindowClass() {
  static const bool registered = [] {
    WNDCLASSW wc = {};
    wc.style = CS_OWNDC;  // the window keeps one device context with its pixel format
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// A hidden window with an RGBA pixel format that supports OpenGL; the context draws into
// framebuffer objects only, the window's own surface is never shown.
bool makeWindow(HWND* window, HDC* dc, std::string* error) {
  if (!registerWindowClass()) {
    detail::setError(error, "RegisterClassW failed");
    return false;
  }
  HWND w = CreateWindowExW(0, kWindowClass, L"hostlib", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!w) {
    detail::setError(error, "CreateWindowExW failed with error " + std::to_string(GetLastError()));
    return false;
  }
  HDC d = GetDC(w);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = d ? ChoosePixelFormat(d, &pfd) : 0;
  if (format == 0 || !SetPixelFormat(d, format, &pfd)) {
    detail::setError(error, "no OpenGL pixel format for the hidden window");
    if (d) ReleaseDC(w, d);
    DestroyWindow(w);
    return false;
  }
  *window = w;
  *dc = d;
  return true;
}

HMODULE openGlModule() {
  static const HMODULE module = GetModuleHandleW(L"opengl32.dll");
  return module;
}

}  // namespace

namespace detail {

HostGlProc hostGlProc(const char* name) {
  PROC proc = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::uintptr_t>(proc);
  // Some drivers answer small numbers or all ones for unknown names.
  if (value > 3 && value != ~std::uintptr_t(0)) return reinterpret_cast<HostGlProc>(proc);
  // OpenGL 1.1 functions are exports of opengl32.dll itself.
  return reinterpret_cast<HostGlProc>(GetProcAddress(openGlModule(), name));
}

}  // namespace detail

bool GlContext::create(const Options& options, std::string* error) {
  destroy();
  HWND window = nullptr;
  HDC dc = nullptr;
  if (!makeWindow(&window, &dc, error)) return false;
  auto fail = [&](const std::string& text) {
    detail::setError(error, text);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return false;
  };

  HGLRC previousContext = wglGetCurrentContext();
  HDC previousDc = wglGetCurrentDC();
  HGLRC legacy = wglCreateContext(dc);
  if (!legacy || !wglMakeCurrent(dc, legacy)) {
    if (legacy) wglDeleteContext(legacy);
    return fail("wglCreateContext failed");
  }
  auto createAttribs = reinterpret_cast<CreateContextAttribsFn>(
      reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (!createAttribs) {
    if (previousContext) wglMakeCurrent(previousDc, previousContext);
    return fail("no wglCreateContextAttribsARB");
  }
  const int attributes[] = {
      kWglContextMajorVersion,
      options.major,
      kWglContextMinorVersion,
      options.minor,
      kWglContextProfileMask,
      options.core ? kWglContextCoreProfileBit : kWglContextCompatibilityProfileBit,
      0};
  HGLRC context = createAttribs(dc, nullptr, attributes);
  if (!context) {
    if (previousContext) wglMakeCurrent(previousDc, previousContext);
    char text[96];
    std::snprintf(text, sizeof text, "wglCreateContextAttribsARB(%d.%d %s) failed: 0x%lx",
                  options.major, options.minor, options.core ? "core" : "compatibility",
                  static_cast<unsigned long>(GetLastError()));
    return fail(text);
  }
  display_ = window;
  surface_ = dc;
  context_ = context;
  if (!makeCurrent()) {
    detail::setError(error, "wglMakeCurrent failed");
    destroy();
    return false;
  }
  if (!detail::loadHostGl()) {
    detail::setError(error, "GL entry points missing");
    destroy();
    return false;
  }
  return true;
}

bool GlContext::makeCurrent() {
  if (!context_) return false;
  return wglMakeCurrent(static_cast<HDC>(surface_), static_cast<HGLRC>(context_)) != FALSE;
}

void GlContext::releaseCurrent() { wglMakeCurrent(nullptr, nullptr); }

bool GlContext::anyCurrent() { return wglGetCurrentContext() != nullptr; }

void GlContext::destroy() {
  if (!context_) return;
  if (wglGetCurrentContext() == static_cast<HGLRC>(context_)) wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(static_cast<HGLRC>(context_));
  ReleaseDC(static_cast<HWND>(display_), static_cast<HDC>(surface_));
  DestroyWindow(static_cast<HWND>(display_));
  context_ = nullptr;
  surface_ = nullptr;
  display_ = nullptr;
}

}  // namespace hostlib
