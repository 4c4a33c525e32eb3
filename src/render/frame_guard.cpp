/*
 * Remembers where a frame is to be drawn and returns the context to fixed defaults. The
 * constructor takes the framebuffer from its caller but reads the viewport from GL, so it must run
 * before the frame changes the viewport; resetFixedState later restores both through
 * bindFrameTarget.
 */
#include "render/frame_guard.h"

#include "gpu/gl_errors.h"

namespace fx {

void bindFrameTarget(const FrameTarget& target) {
  gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  gl.Viewport(target.x, target.y, target.width, target.height);
}

void resetFixedState(const FrameTarget& target) {
  gl.UseProgram(0);
  gl.BindVertexArray(0);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  // Counts down so that unit 0 is the one left active.
  for (int unit = kGuardedUnits - 1; unit >= 0; --unit) {
    gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  bindFrameTarget(target);
  gl.Disable(GL_BLEND);
  gl.BlendEquation(GL_FUNC_ADD);
  gl.BlendFunc(GL_ONE, GL_ZERO);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  drainGlErrors();
}

FrameGuard::FrameGuard(GLuint hostFramebuffer) {
  drainGlErrors();
  GLint viewport[4] = {0, 0, 0, 0};
  gl.GetIntegerv(GL_VIEWPORT, viewport);
  target_.framebuffer = hostFramebuffer;
  target_.x = viewport[0];
  target_.y = viewport[1];
  target_.width = viewport[2];
  target_.height = viewport[3];
}

}  // namespace fx
