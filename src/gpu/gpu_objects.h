#pragma once

// Small GL object records for scene data: float data textures read with texelFetch and
// vertex buffers of per-instance attributes. Name 0 means there is no object; create and
// setup answer false and leave the record empty when GL refuses; release is safe on an empty
// record and zeroes it. Records own their GL names: they move, they do not copy.
// Every call runs on the render thread with the context current, through fx::gl.

#include <cstddef>
#include <initializer_list>

#include "gpu/gl_table.h"

namespace fx {

// Data textures are 256 texels wide (2048 for the grid's cell and list arrays): element i
// lies at texel (i & 255, i >> 8).
constexpr int kDataTextureWidth = 256;
constexpr int kWideDataTextureWidth = 2048;

struct GpuTexture {
  GLuint name = 0;
  GLint width = 0;   // texels
  GLint height = 0;  // texels
  GLenum internalFormat = 0;

  GpuTexture() = default;
  GpuTexture(const GpuTexture&) = delete;
  GpuTexture& operator=(const GpuTexture&) = delete;
  GpuTexture(GpuTexture&& other) noexcept;
  GpuTexture& operator=(GpuTexture&& other) noexcept;
  ~GpuTexture() = default;  // GL names outlive no context: the owner releases them in time

  // (Re)creates the texture with one level. data may be null: the level is then allocated
  // without contents. Any existing texture is deleted first, so a failure leaves none.
  bool create(int width, int height, GLenum internalFormat, GLenum filter, GLenum wrap,
              const void* data, GLenum clientFormat, GLenum clientType);
  // Replaces the whole level from data of width x height client texels.
  void rewrite(const void* data, GLenum clientFormat, GLenum clientType);
  // Replaces rows 0 .. rows-1 (clamped to the height) from data of width x rows texels;
  // the rows beyond keep what they held.
  void rewriteRows(int rows, const void* data, GLenum clientFormat, GLenum clientType);
  void release();
};

// One vertex array with one buffer of interleaved float attributes, advanced per instance.
struct InstanceBuffer {
  GLuint vertexArray = 0;
  GLuint buffer = 0;
  int instanceCount = 0;      // instances in the last upload
  int floatsPerInstance = 0;  // sum of the attribute sizes
  std::size_t capacity = 0;   // bytes allocated in the buffer so far; never shrinks
  static constexpr int kMaxAttributes = 8;
  int attributeSizes[kMaxAttributes] = {};  // floats of each attribute, as set up
  int attributeCount = 0;

  InstanceBuffer() = default;
  InstanceBuffer(const InstanceBuffer&) = delete;
  InstanceBuffer& operator=(const InstanceBuffer&) = delete;
  InstanceBuffer(InstanceBuffer&& other) noexcept;
  InstanceBuffer& operator=(InstanceBuffer&& other) noexcept;
  ~InstanceBuffer() = default;

  // Attribute i (location i) takes sizes[i] floats of each instance, in order; divisor is
  // the instance divisor of every attribute. Releases what exists first.
  bool setup(const int* sizes, int count, GLuint divisor);
  bool setup(std::initializer_list<int> sizes, GLuint divisor) {
    return setup(sizes.begin(), static_cast<int>(sizes.size()), divisor);
  }
  // count instances of floatsPerInstance floats each. The store grows to fit and is reused
  // otherwise.
  void upload(const float* data, int count);
  // Points the attributes at instance first: a draw of n instances then draws first ..
  // first + n - 1 (GL 4.1 has no base instance). Leaves the vertex array bound.
  void pointAt(int first) const;
  void release();
};

// A colour texture and a framebuffer that draws into it, for a picture the effect makes
// itself and samples later in the same frame.
struct RenderTarget {
  GpuTexture texture;  // linear filtering, clamped at the edges
  GLuint framebuffer = 0;

  RenderTarget() = default;
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
  RenderTarget(RenderTarget&& other) noexcept;
  RenderTarget& operator=(RenderTarget&& other) noexcept;
  ~RenderTarget() = default;

  // (Re)creates both at width x height texels of internalFormat. False, and an empty record,
  // when GL refuses either or the framebuffer is not complete. Leaves framebuffer 0 bound.
  bool create(int width, int height, GLenum internalFormat);
  void release();
};

// Makes texture unit `unit` active and binds `texture` to its GL_TEXTURE_2D target.
void bindTextureUnit(int unit, GLuint texture);

}  // namespace fx
