// GpuTexture and InstanceBuffer against a real GL: what goes in comes back out of the GL
// objects, stores grow only when needed, and failures leave nothing behind.
#include "gpu/gpu_objects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "hostlib/gl_host.h"
#include "hostlib/gl_test_fixture.h"
#include "platform/gl_proc.h"

using fx::gl;

namespace {

class GpuObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl_test::ensureContext(&error)) << error;
    while (gl.GetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override { EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// The texture's level 0, read through a framebuffer (float formats are colour-renderable).
std::vector<float> readTexture(const fx::GpuTexture& texture, GLenum format, int channels) {
  GLuint fbo = 0;
  gl.GenFramebuffers(1, &fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name, 0);
  std::vector<float> out(static_cast<size_t>(texture.width) * texture.height * channels, -7.0f);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, texture.width, texture.height, format, GL_FLOAT, out.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.DeleteFramebuffers(1, &fbo);
  return out;
}

std::vector<float> ramp(size_t n, float start) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + 0.25f * static_cast<float>(i);
  return v;
}

GLint bufferSize(GLuint buffer) {
  using GetBufferParameteriv = void(FX_GL_APIENTRY*)(GLenum, GLenum, GLint*);
  auto query = reinterpret_cast<GetBufferParameteriv>(resolveGlProc("glGetBufferParameteriv"));
  GLint size = -1;
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  query(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  return size;
}

}  // namespace

TEST_F(GpuObjects, TexturesHoldTheirDataInEveryScenePixelFormat) {
  struct Case {
    int width, height;
    GLenum internalFormat, clientFormat;
    int channels;
  };
  const Case cases[] = {{256, 4, GL_RGBA32F, GL_RGBA, 4},
                        {2048, 2, GL_RG32F, GL_RG, 2},
                        {2048, 1, GL_R32F, GL_RED, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    const std::vector<float> data =
        ramp(static_cast<size_t>(c.width) * c.height * c.channels, -3.0f);
    fx::GpuTexture texture;
    ASSERT_TRUE(texture.create(c.width, c.height, c.internalFormat, GL_NEAREST, GL_CLAMP_TO_EDGE,
                               data.data(), c.clientFormat, GL_FLOAT));
    EXPECT_NE(texture.name, 0u);
    EXPECT_EQ(texture.width, c.width);
    EXPECT_EQ(texture.height, c.height);
    EXPECT_EQ(texture.internalFormat, c.internalFormat);
    EXPECT_EQ(readTexture(texture, c.clientFormat, c.channels), data);
    texture.release();
  }
}

TEST_F(GpuObjects, CreateWithNoAreaFailsAndLeavesNoTexture) {
  fx::GpuTexture texture;
  ASSERT_TRUE(
      texture.create(4, 4, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT));
  const GLuint old = texture.name;
  EXPECT_FALSE(
      texture.create(0, 4, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT));
  EXPECT_EQ(texture.name, 0u);
  EXPECT_EQ(texture.width, 0);
  EXPECT_EQ(texture.height, 0);
  EXPECT_FALSE(gl.IsTexture(old));  // the earlier one is gone too
  EXPECT_FALSE(
      texture.create(4, -1, GL_R32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RED, GL_FLOAT));
  EXPECT_EQ(texture.name, 0u);
}

TEST_F(GpuObjects, CreateThatGlRejectsLeavesNoTexture) {
  fx::GpuTexture texture;
  // One texel wider than the implementation allows: GL reports the error, the record stays
  // empty.
  GLint maxSize = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  ASSERT_GT(maxSize, 0);
  const size_t before = hostlib::expectedGlErrorCount();
  {
    hostlib::ExpectGlErrors deliberate;
    EXPECT_FALSE(texture.create(maxSize + 1, 1, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr,
                                GL_RGBA, GL_FLOAT));
  }
  if (hostlib::glDebugActive()) {
    EXPECT_GT(hostlib::expectedGlErrorCount(), before);
  }
  EXPECT_EQ(texture.name, 0u);
  EXPECT_EQ(texture.width, 0);
}

TEST_F(GpuObjects, EmptyFloatTextureTakesAnyClientType) {
  // The edge and unit textures are allocated without data; the client type must not matter,
  // not even one that GL refuses with RGBA data (5_6_5 only goes with RGB).
  fx::GpuTexture texture;
  EXPECT_TRUE(texture.create(256, 512, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RGBA,
                             GL_UNSIGNED_SHORT_5_6_5));
  EXPECT_EQ(texture.height, 512);
  texture.release();
}

TEST_F(GpuObjects, RewriteReplacesAllRowsAndRewriteRowsOnlyTheFirst) {
  fx::GpuTexture texture;
  const std::vector<float> first = ramp(256 * 3 * 4, 0.0f);
  ASSERT_TRUE(texture.create(256, 3, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, first.data(),
                             GL_RGBA, GL_FLOAT));
  const std::vector<float> second = ramp(256 * 3 * 4, 5000.0f);
  texture.rewrite(second.data(), GL_RGBA, GL_FLOAT);
  EXPECT_EQ(readTexture(texture, GL_RGBA, 4), second);

  // Rows 0 and 1 replaced, row 2 keeps what it held.
  const std::vector<float> third = ramp(256 * 2 * 4, -900.0f);
  texture.rewriteRows(2, third.data(), GL_RGBA, GL_FLOAT);
  std::vector<float> expected = third;
  expected.insert(expected.end(), second.begin() + 256 * 2 * 4, second.end());
  EXPECT_EQ(readTexture(texture, GL_RGBA, 4), expected);

  // More rows than the texture has: only its own rows are read from the data.
  texture.rewriteRows(99, first.data(), GL_RGBA, GL_FLOAT);
  EXPECT_EQ(readTexture(texture, GL_RGBA, 4), first);
  texture.release();
}

TEST_F(GpuObjects, ReleaseIsSafeTwiceAndMoveHandsOverTheName) {
  fx::GpuTexture texture;
  texture.release();  // empty: nothing to do
  ASSERT_TRUE(
      texture.create(8, 8, GL_R32F, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, GL_RED, GL_FLOAT));
  const GLuint name = texture.name;
  fx::GpuTexture moved(std::move(texture));
  EXPECT_EQ(texture.name, 0u);
  EXPECT_EQ(moved.name, name);
  texture.release();  // the moved-from record must not delete the texture
  EXPECT_TRUE(gl.IsTexture(name));
  moved.release();
  EXPECT_EQ(moved.name, 0u);
  EXPECT_EQ(moved.width, 0);
  EXPECT_EQ(moved.internalFormat, 0u);
  EXPECT_FALSE(gl.IsTexture(name));
  moved.release();
}

TEST_F(GpuObjects, InstanceStoreGrowsToExactlyTheUploadAndIsReusedBelowIt) {
  fx::InstanceBuffer instances;
  ASSERT_TRUE(instances.setup({4, 4, 4}, 1));
  EXPECT_EQ(instances.floatsPerInstance, 12);
  EXPECT_EQ(instances.capacity, 0u);
  EXPECT_EQ(instances.instanceCount, 0);

  const std::vector<float> data = ramp(12 * 20, 1.0f);
  struct Step {
    int count;
    size_t capacity;  // bytes after the upload
  };
  // 10 instances: a new store of 480 bytes. 5: fits, reused. 20: a new store of exactly 960.
  // 0: nothing to write, the store stays.
  const Step steps[] = {{10, 480}, {5, 480}, {20, 960}, {0, 960}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.count);
    instances.upload(data.data(), s.count);
    EXPECT_EQ(instances.instanceCount, s.count);
    EXPECT_EQ(instances.capacity, s.capacity);
    EXPECT_EQ(bufferSize(instances.buffer), static_cast<GLint>(s.capacity));
  }
  const GLuint vertexArray = instances.vertexArray;
  instances.release();
  EXPECT_EQ(instances.vertexArray, 0u);
  EXPECT_EQ(instances.buffer, 0u);
  EXPECT_EQ(instances.capacity, 0u);
  EXPECT_EQ(instances.floatsPerInstance, 0);
  EXPECT_FALSE(gl.IsVertexArray(vertexArray));
  instances.release();
  instances.upload(data.data(), 3);  // no buffer: nothing happens
  EXPECT_EQ(instances.instanceCount, 0);
}

// A draw of a range of instances: GL 4.1 has no base instance, so the attributes are pointed
// at the range's first instance, each at its own place within it, and back at instance 0.
TEST_F(GpuObjects, PointAtMovesEveryAttributeToThatInstance) {
  using GetPointer = void(FX_GL_APIENTRY*)(GLuint, GLenum, void**);
  using GetAttrib = void(FX_GL_APIENTRY*)(GLuint, GLenum, GLint*);
  auto pointer = reinterpret_cast<GetPointer>(resolveGlProc("glGetVertexAttribPointerv"));
  auto attrib = reinterpret_cast<GetAttrib>(resolveGlProc("glGetVertexAttribiv"));
  ASSERT_TRUE(pointer && attrib);
  fx::InstanceBuffer built;
  ASSERT_TRUE(built.setup({4, 2, 4}, 1));
  fx::InstanceBuffer instances(std::move(built));  // the layout moves with the names
  const std::vector<float> data = ramp(10 * 6, 0.0f);
  instances.upload(data.data(), 6);
  for (const int first : {3, 0}) {
    SCOPED_TRACE(first);
    instances.pointAt(first);
    const int offsets[3] = {0, 16, 24};  // bytes into an instance of 40
    const int sizes[3] = {4, 2, 4};
    for (GLuint i = 0; i < 3; ++i) {
      void* at = nullptr;
      pointer(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &at);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at), std::uintptr_t(40 * first + offsets[i]));
      GLint size = 0, stride = 0, divisor = 0;
      attrib(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
      attrib(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
      attrib(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
      EXPECT_EQ(size, sizes[i]);
      EXPECT_EQ(stride, 40);
      EXPECT_EQ(divisor, 1);
    }
  }
  gl.BindVertexArray(0);
  instances.release();
}
