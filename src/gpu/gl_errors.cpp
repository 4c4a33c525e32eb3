/*
 * Empties GL's pending error flags with a bounded read loop.
 */
#include "gpu/gl_errors.h"

#include "gpu/gl_table.h"

namespace fx {

void drainGlErrors() {
  if (!gl.GetError) return;
  for (int i = 0; i < kMaxGlErrorReads && gl.GetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace fx
