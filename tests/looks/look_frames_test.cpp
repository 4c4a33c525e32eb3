// Looks as a host sees them: "Look" is set through plugMain, the next drawn frame writes the
// look, and the host collects value events and reads the new values back, all through the
// module loaded at run time on a real (software) OpenGL context.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace {

// Host indices used below.
constexpr std::uint32_t kLook = 10;
constexpr std::uint32_t kOuterThickness = 11;
constexpr std::uint32_t kOuterDistance = 12;
constexpr std::uint32_t kMiddleThickness = 13;
constexpr std::uint32_t kMiddleDistance = 14;
constexpr std::uint32_t kDashedLine = 17;
constexpr std::uint32_t kDashSpeed = 20;
constexpr std::uint32_t kOuterAlpha = 27;
constexpr std::uint32_t kGlow = 49;
// Host parameters a look writes: rows 11..21 but not 22, 23 (Dash Fit, BPM Sync), hue,
// saturation and brightness of the three line colours, "Color FX" and "Glow".
const std::set<std::uint32_t> kLookEvents = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                             24, 25, 26, 28, 29, 30, 32, 33, 34, 44, 49};

constexpr int kWidth = 160;
constexpr int kHeight = 90;

class LookFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gl.create(&error)) << error;
    module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, /*privateCopy=*/true);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->initialise(), ffgl::kSuccess);
    module->parameters();  // a host scans the parameters first: real-unit values from here on
    hostlib::Image picture;
    ASSERT_TRUE(hostlib::makePattern("checker", kWidth, kHeight, &picture));
    ASSERT_TRUE(input.create(picture));
    ASSERT_TRUE(target.create(kWidth, kHeight));
    target.bind();
    instance = module->instantiate({0, 0, kWidth, kHeight});
    ASSERT_TRUE(instance);
  }
  void TearDown() override {
    instance.reset();
    if (module) module->deinitialise();
    input.release();
    target.release();
  }

  // One frame as a host draws it; every frame must succeed.
  void frame() {
    ffgl::TextureStruct texture{static_cast<ffgl::FFUInt32>(input.width),
                                static_cast<ffgl::FFUInt32>(input.height),
                                static_cast<ffgl::FFUInt32>(input.hardwareWidth),
                                static_cast<ffgl::FFUInt32>(input.hardwareHeight), input.name};
    ffgl::TextureStruct* inputs[1] = {&texture};
    target.bind();
    ASSERT_EQ(instance->process({1, inputs, target.framebuffer}), ffgl::kSuccess);
  }

  std::set<std::uint32_t> valueEvents() const {
    std::set<std::uint32_t> out;
    for (const hostlib::ParamEvent& e : instance->consumeEvents()) {
      EXPECT_EQ(e.flags, ffgl::kEventValue) << "host index " << e.index;
      out.insert(e.index);
    }
    return out;
  }

  hostlib::GlContext gl;
  std::unique_ptr<hostlib::Module> module;
  std::unique_ptr<hostlib::Instance> instance;
  hostlib::InputTexture input;
  hostlib::HostFramebuffer target;
};

TEST_F(LookFrames, ALookChosenOnARunningInstanceIsWrittenInTheSameFrame) {
  ASSERT_NO_FATAL_FAILURE(frame());
  EXPECT_TRUE(valueEvents().empty());  // the default look is shown, not written

  ASSERT_EQ(instance->setFloat(kLook, 8), ffgl::kSuccess);  // "Laser Twin"
  frame();
  EXPECT_EQ(valueEvents(), kLookEvents);
  EXPECT_FLOAT_EQ(instance->getFloat(kMiddleThickness), 0.0f);
  EXPECT_FLOAT_EQ(instance->getFloat(kMiddleDistance), 0.0f);
  EXPECT_FLOAT_EQ(instance->getFloat(kDashedLine), 2.0f);  // "Inner"
  EXPECT_FLOAT_EQ(instance->getFloat(kGlow), 1.6f);
  EXPECT_FLOAT_EQ(instance->getFloat(kOuterAlpha), 1.0f);

  // The user's own change sticks while "Look" keeps its value.
  ASSERT_EQ(instance->setFloat(kDashSpeed, 7), ffgl::kSuccess);
  frame();
  frame();
  EXPECT_TRUE(valueEvents().empty());
  EXPECT_FLOAT_EQ(instance->getFloat(kDashSpeed), 7.0f);
}

TEST_F(LookFrames, CustomAndValuesBeyondTheListWriteNothing) {
  ASSERT_NO_FATAL_FAILURE(frame());
  ASSERT_EQ(instance->setFloat(kOuterThickness, 21), ffgl::kSuccess);
  for (float look : {0.0f, 24.0f, 99.0f}) {
    SCOPED_TRACE(look);
    ASSERT_EQ(instance->setFloat(kLook, look), ffgl::kSuccess);
    frame();
    EXPECT_TRUE(valueEvents().empty());
    EXPECT_FLOAT_EQ(instance->getFloat(kOuterThickness), 21.0f);
  }
  // Back to a look after "Custom": written again.
  ASSERT_EQ(instance->setFloat(kLook, 8), ffgl::kSuccess);
  frame();
  EXPECT_EQ(valueEvents(), kLookEvents);
  EXPECT_FLOAT_EQ(instance->getFloat(kOuterThickness), 5.0f);
}

TEST_F(LookFrames, TheFirstFrameKeepsValuesTheHostRestored) {
  // A host restoring a saved deck sends "Look" and the values the user had tuned after it.
  ASSERT_EQ(instance->setFloat(kLook, 5), ffgl::kSuccess);
  ASSERT_EQ(instance->setFloat(kOuterDistance, 42), ffgl::kSuccess);
  ASSERT_NO_FATAL_FAILURE(frame());
  frame();
  EXPECT_TRUE(valueEvents().empty());
  EXPECT_FLOAT_EQ(instance->getFloat(kOuterDistance), 42.0f);
  EXPECT_FLOAT_EQ(instance->getFloat(kLook), 5.0f);
}

}  // namespace
