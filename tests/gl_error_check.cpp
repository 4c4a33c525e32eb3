// Linked into every test program: all GL contexts of the tests run in hostlib's debug mode, and
// a GL error raised by any call during a test (the module's above all, which its own frame
// guard would drain unseen) fails that test at once, with the driver's message. A test that
// provokes errors on purpose opens a hostlib::ExpectGlErrors scope around them.
#include <gtest/gtest.h>

#include "hostlib/gl_host.h"

namespace {

void failTheRunningTest(const hostlib::GlErrorReport& report) {
  ADD_FAILURE() << "GL error" << (report.insideModule ? " inside a plugMain call" : "") << " (id "
                << report.id << "): " << report.text;
}

const bool kDebugMode = (hostlib::enableGlDebug(&failTheRunningTest), true);

}  // namespace
