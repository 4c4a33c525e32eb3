// What the shared part of the test host (gl_host.cpp) and the platform's context code
// (gl_context_egl.cpp on Linux, gl_context_wgl.cpp on Windows) hand each other.
#pragma once

#include <string>

namespace hostlib::detail {

using HostGlProc = void (*)();

// Address of a GL entry point for the context current on this thread (platform code).
HostGlProc hostGlProc(const char* name);

// Fills the host's own GL table through hostGlProc; false when an entry point is missing.
bool loadHostGl();

void setError(std::string* error, const std::string& text);

// Debug mode (gl_host.h): whether contexts are to be created with the debug flag, and the
// set-up of debug output on the context just made current (gl_host.cpp).
bool glDebugRequested();
void installGlDebugOutput();

}  // namespace hostlib::detail
