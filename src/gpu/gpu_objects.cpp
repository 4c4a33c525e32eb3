/*
 * Owns textures, framebuffers with a colour texture, and vertex arrays with an instance buffer,
 * calling OpenGL through the shared table gl. Each create or setup first releases what the object
 * held, and a failed one leaves it empty with zero names. Moves hand the GL names over and zero
 * the source, so one object at a time deletes them. The calls need the host's context current, and
 * they leave the bindings they touch at 0 instead of restoring earlier ones, except where a
 * binding is meant for the draw that follows.
 */
#include "gpu/gpu_objects.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "gpu/gl_errors.h"

namespace fx {

namespace {

// Sized half and full float formats only; for any other format create() keeps the client type its
// caller passed.
bool isFloatFormat(GLenum internalFormat) {
  switch (internalFormat) {
    case GL_R32F:
    case GL_RG32F:
    case GL_RGB32F:
    case GL_RGBA32F:
    case GL_R16F:
    case GL_RG16F:
    case GL_RGB16F:
    case GL_RGBA16F:
      return true;
    default:
      return false;
  }
}

// Table entries the context does not provide stay null, so create() tests them all before its
// first GL call. The rewrite methods need no test of their own: a nonzero name means this one
// passed.
bool textureCallsResolved() {
  return gl.GenTextures && gl.DeleteTextures && gl.BindTexture && gl.TexParameteri &&
         gl.TexImage2D && gl.TexSubImage2D && gl.PixelStorei && gl.GetError;
}

// VertexAttribDivisor is core only since 3.3, the newest entry point needed here. upload() and
// pointAt() rely on setup() having tested this and check just for nonzero names.
bool bufferCallsResolved() {
  return gl.GenVertexArrays && gl.DeleteVertexArrays && gl.BindVertexArray && gl.GenBuffers &&
         gl.DeleteBuffers && gl.BindBuffer && gl.BufferData && gl.BufferSubData &&
         gl.EnableVertexAttribArray && gl.VertexAttribPointer && gl.VertexAttribDivisor;
}

}  // namespace

// ---- GpuTexture ----

GpuTexture::GpuTexture(GpuTexture&& other) noexcept
    : name(std::exchange(other.name, 0)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      internalFormat(std::exchange(other.internalFormat, 0)) {}

// The self-assignment test matters because release() would delete the very texture about to be
// taken over.
GpuTexture& GpuTexture::operator=(GpuTexture&& other) noexcept {
  if (this != &other) {
    release();
    name = std::exchange(other.name, 0);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    internalFormat = std::exchange(other.internalFormat, 0);
  }
  return *this;
}

bool GpuTexture::create(int w, int h, GLenum format, GLenum filter, GLenum wrap, const void* data,
                        GLenum clientFormat, GLenum clientType) {
  release();
  if (w <= 0 || h <= 0 || !textureCallsResolved()) return false;
  // Clears errors left by earlier calls, so that the check after the upload reports on this
  // texture alone.
  drainGlErrors();
  GLuint id = 0;
  gl.GenTextures(1, &id);
  if (id == 0) return false;
  gl.BindTexture(GL_TEXTURE_2D, id);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
  // Only level 0 is ever allocated. With GL's default maximum level, a mipmapping filter would
  // make the texture incomplete.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Client rows are tightly packed: a row of three one-byte pixels takes 3 bytes, where GL's
  // default alignment of 4 would step 4 and skew the image. The default is put back after the
  // upload.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Allocation without contents: a float texture is described with float client data, so
  // that a caller's integer client type cannot make the driver reject the format pair.
  if (!data && isFloatFormat(format)) clientType = GL_FLOAT;
  gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, clientFormat, clientType,
                data);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  // A rejected format or size, or exhausted memory, shows up here. The fields are set only past
  // this point, so a failure leaves the object as release() left it.
  if (gl.GetError() != GL_NO_ERROR) {
    gl.DeleteTextures(1, &id);
    return false;
  }
  name = id;
  width = w;
  height = h;
  internalFormat = format;
  return true;
}

void GpuTexture::rewrite(const void* data, GLenum clientFormat, GLenum clientType) {
  rewriteRows(height, data, clientFormat, clientType);
}

// Overwrites full-width rows starting at row 0 and keeps the rest. Rows are clamped to the height,
// so 100 rows into a texture 64 high writes 64; data must hold that many tightly packed rows.
void GpuTexture::rewriteRows(int rows, const void* data, GLenum clientFormat, GLenum clientType) {
  if (name == 0 || !data) return;
  if (rows > height) rows = height;
  if (rows <= 0) return;
  gl.BindTexture(GL_TEXTURE_2D, name);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, rows, clientFormat, clientType, data);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

void GpuTexture::release() {
  if (name != 0 && gl.DeleteTextures) gl.DeleteTextures(1, &name);
  name = 0;
  width = 0;
  height = 0;
  internalFormat = 0;
}

// ---- RenderTarget ----

RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : texture(std::move(other.texture)), framebuffer(std::exchange(other.framebuffer, 0)) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
  if (this != &other) {
    release();
    texture = std::move(other.texture);
    framebuffer = std::exchange(other.framebuffer, 0);
  }
  return *this;
}

bool RenderTarget::create(int w, int h, GLenum format) {
  release();
  if (!gl.GenFramebuffers || !gl.DeleteFramebuffers || !gl.BindFramebuffer ||
      !gl.FramebufferTexture2D || !gl.CheckFramebufferStatus)
    return false;
  // Also drains old errors and ends on a clean error check, so the later GetError covers just the
  // framebuffer calls.
  if (!texture.create(w, h, format, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT))
    return false;
  GLuint id = 0;
  gl.GenFramebuffers(1, &id);
  if (id == 0) {
    release();
    return false;
  }
  framebuffer = id;
  gl.BindFramebuffer(GL_FRAMEBUFFER, id);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name, 0);
  const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete || gl.GetError() != GL_NO_ERROR) {
    release();
    return false;
  }
  return true;
}

// The framebuffer goes first, since a texture still attached to an unbound framebuffer would keep
// its storage alive.
void RenderTarget::release() {
  if (framebuffer != 0 && gl.DeleteFramebuffers) gl.DeleteFramebuffers(1, &framebuffer);
  framebuffer = 0;
  texture.release();
}

// ---- InstanceBuffer ----

InstanceBuffer::InstanceBuffer(InstanceBuffer&& other) noexcept
    : vertexArray(std::exchange(other.vertexArray, 0)),
      buffer(std::exchange(other.buffer, 0)),
      instanceCount(std::exchange(other.instanceCount, 0)),
      floatsPerInstance(std::exchange(other.floatsPerInstance, 0)),
      capacity(std::exchange(other.capacity, 0)),
      attributeCount(std::exchange(other.attributeCount, 0)) {
  // Sizes are copied, not cleared in the source; its attributeCount of 0 keeps them from being
  // read.
  std::copy(other.attributeSizes, other.attributeSizes + kMaxAttributes, attributeSizes);
}

InstanceBuffer& InstanceBuffer::operator=(InstanceBuffer&& other) noexcept {
  if (this != &other) {
    release();
    vertexArray = std::exchange(other.vertexArray, 0);
    buffer = std::exchange(other.buffer, 0);
    instanceCount = std::exchange(other.instanceCount, 0);
    floatsPerInstance = std::exchange(other.floatsPerInstance, 0);
    capacity = std::exchange(other.capacity, 0);
    attributeCount = std::exchange(other.attributeCount, 0);
    std::copy(other.attributeSizes, other.attributeSizes + kMaxAttributes, attributeSizes);
  }
  return *this;
}

// Lays the attributes out interleaved, at locations 0 to count - 1. Sizes {2, 4} give 6 floats per
// instance, a stride of 24 bytes and offsets 0 and 8. A count above kMaxAttributes is refused
// because attributeSizes could not hold it.
bool InstanceBuffer::setup(const int* sizes, int count, GLuint divisor) {
  release();
  if (!bufferCallsResolved() || (count > 0 && !sizes)) return false;
  if (count > kMaxAttributes) return false;
  int total = 0;
  for (int i = 0; i < count; ++i) total += sizes[i];
  gl.GenVertexArrays(1, &vertexArray);
  gl.GenBuffers(1, &buffer);
  if (vertexArray == 0 || buffer == 0) {
    release();
    return false;
  }
  floatsPerInstance = total;
  attributeCount = count;
  for (int i = 0; i < count; ++i) attributeSizes[i] = sizes[i];
  gl.BindVertexArray(vertexArray);
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizei stride = static_cast<GLsizei>(total * sizeof(float));
  std::uintptr_t offset = 0;  // bytes into an instance
  for (int i = 0; i < count; ++i) {
    const GLuint location = static_cast<GLuint>(i);
    gl.EnableVertexAttribArray(location);
    // Records the buffer bound to GL_ARRAY_BUFFER in the vertex array, so that binding can be
    // dropped afterwards.
    gl.VertexAttribPointer(location, sizes[i], GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offset));
    gl.VertexAttribDivisor(location, divisor);
    offset += static_cast<std::uintptr_t>(sizes[i]) * sizeof(float);
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl.BindVertexArray(0);
  instanceCount = 0;
  // The buffer has no storage yet; capacity 0 makes the first non-empty upload allocate it.
  capacity = 0;
  return true;
}

void InstanceBuffer::upload(const float* data, int count) {
  if (buffer == 0) return;
  if (count < 0) count = 0;
  const std::size_t bytes =
      static_cast<std::size_t>(floatsPerInstance) * static_cast<std::size_t>(count) * sizeof(float);
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  // Storage grows but never shrinks. At 6 floats per instance, 100 instances allocate 2400 bytes,
  // and a later 50 rewrite the first 1200 in place. Null data with a larger count allocates
  // undefined contents.
  if (bytes > capacity) {
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_DYNAMIC_DRAW);
    capacity = bytes;
  } else if (bytes != 0 && data) {
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  instanceCount = count;
}

// Shifts the attribute offsets so that a draw starting at instance 0 reads from instance first.
// With sizes {2, 4} and first = 10, the attributes start at bytes 240 and 248. The vertex array
// stays bound on return, and the offsets persist until the next pointAt() or setup().
void InstanceBuffer::pointAt(int first) const {
  if (vertexArray == 0 || buffer == 0) return;
  gl.BindVertexArray(vertexArray);
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizei stride = static_cast<GLsizei>(floatsPerInstance * sizeof(float));
  std::uintptr_t offset =
      static_cast<std::uintptr_t>(first < 0 ? 0 : first) * std::uintptr_t(stride);
  for (int i = 0; i < attributeCount; ++i) {
    gl.VertexAttribPointer(static_cast<GLuint>(i), attributeSizes[i], GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offset));
    offset += static_cast<std::uintptr_t>(attributeSizes[i]) * sizeof(float);
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void InstanceBuffer::release() {
  // The buffer first: the vertex array still refers to it.
  if (buffer != 0 && gl.DeleteBuffers) gl.DeleteBuffers(1, &buffer);
  if (vertexArray != 0 && gl.DeleteVertexArrays) gl.DeleteVertexArrays(1, &vertexArray);
  vertexArray = 0;
  buffer = 0;
  instanceCount = 0;
  floatsPerInstance = 0;
  attributeCount = 0;
  capacity = 0;
}

// Leaves the unit active, so later texture binds, including those in create() and rewriteRows(),
// act on this unit.
void bindTextureUnit(int unit, GLuint texture) {
  gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  gl.BindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace fx
