// The GL frame guard: a frame of an effect runs inside the host's GL context, and when it
// ends the context is in the fixed default state the host interface asks for (not a backup of
// the host's state), whatever way the frame ends. Errors are drained when the guard opens
// (the host's are not the frame's) and when it resets (the host must not inherit ours).
#pragma once

#include "gpu/gl_table.h"

namespace fx {

// Texture units the effect may bind (0..7): the guard unbinds 2D textures from all of them.
constexpr int kGuardedUnits = 8;

// Where the host asked a frame to be drawn: its framebuffer, and the viewport current when
// the frame started (output px, lower-left origin, y up).
struct FrameTarget {
  GLuint framebuffer = 0;
  GLint x = 0;
  GLint y = 0;
  GLint width = 0;
  GLint height = 0;
};

// Binds the target's framebuffer and sets its viewport.
void bindFrameTarget(const FrameTarget& target);

// The fixed state: no program, vertex array, array buffer or 2D texture on units
// 0..kGuardedUnits-1 bound (unit 0 active), the target's framebuffer and viewport, blending
// off with equation add and function one, zero, scissor, depth test and culling off, all
// colour channels written, unpack alignment 4; then the error drain.
void resetFixedState(const FrameTarget& target);

class FrameGuard {
 public:
  // Drains the errors pending, then reads the current viewport. Needs a current context.
  explicit FrameGuard(GLuint hostFramebuffer);
  // Resets the fixed state: every way out of a frame goes through here.
  ~FrameGuard() { reset(); }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

  const FrameTarget& target() const { return target_; }
  // The fixed state now, in the middle of the frame (before a pass-through, say); the guard
  // resets again when it closes.
  void reset() const { resetFixedState(target_); }
  void bindTarget() const { bindFrameTarget(target_); }

 private:
  FrameTarget target_;
};

}  // namespace fx
