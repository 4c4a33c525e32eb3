// The one GL error drain of the plug-in. Errors the host or an earlier call left pending must
// not be taken for the next call's, and the host must not inherit ours.
#pragma once

namespace fx {

// Reads glGetError until it answers GL_NO_ERROR, at most kMaxGlErrorReads times. Does nothing
// while the table has no glGetError.
void drainGlErrors();

// A context keeps one flag per error code (core GL has eight codes), or a few such sets in a
// distributed implementation, so a healthy context is clear after a handful of reads and the
// loop stops there. The bound only matters for a context that answers errors without end (a
// lost context, no context current on some drivers): 64 reads then cost microseconds on the
// host's render thread, and still clear several full sets of flags.
constexpr int kMaxGlErrorReads = 64;

}  // namespace fx
