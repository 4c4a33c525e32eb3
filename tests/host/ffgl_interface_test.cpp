// The module's binary interface as a host meets it: exports, the registration record,
// capability answers, the function codes it refuses, malformed input and instance handles.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace {

std::unique_ptr<hostlib::Module> loadFresh() {
  std::string error;
  auto module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, /*privateCopy=*/true);
  EXPECT_TRUE(module) << error;
  return module;
}

const ffgl::ViewportStruct kViewport{0, 0, 1280, 720};

// Instances are made and destroyed with a GL context current, as hosts do.
class FfglInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(context.create(&error)) << error;
  }
  hostlib::GlContext context;
};

TEST_F(FfglInterface, RegistrationRecordAndExtendedInfo) {
  auto module = loadFresh();
  ASSERT_TRUE(module);
  ASSERT_NE(module->setLogCallbackFunction(), nullptr);
  // Code 0 needs no initialisation and answers a record valid for the module's life.
  const auto info = module->info();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->apiMajor, 2u);
  EXPECT_EQ(info->apiMinor, 1u);
  EXPECT_EQ(info->uniqueId, "q7mZ");
  EXPECT_EQ(std::string(info->rawName, 16), "Zorva Marovesque");  // all 16 bytes, no NUL
  EXPECT_EQ(info->type, ffgl::kEffect);

  const auto ext = module->extendedInfo();
  ASSERT_TRUE(ext.has_value());
  EXPECT_EQ(ext->major, 1u);
  EXPECT_EQ(ext->minor, 0u);
  const std::string lead =
      "Three lines following every Advanced Output slice: outer, moving dashed middle, inner. ";
  EXPECT_EQ(ext->description.compare(0, lead.size(), lead), 0) << ext->description;
  EXPECT_GT(ext->description.size(), lead.size());  // followed by the web address
  EXPECT_FALSE(ext->about.empty());
  EXPECT_EQ(ext->extendedDataSize, 0u);
}

TEST_F(FfglInterface, CapabilitiesAndCodesThatFail) {
  auto module = loadFresh();
  ASSERT_TRUE(module);
  // Global queries create the prototype on demand; code 34 is not required first.
  EXPECT_EQ(module->parameterCount(), 55u);
  EXPECT_EQ(module->initialise(), ffgl::kSuccess);
  EXPECT_EQ(module->initialise(), ffgl::kSuccess);  // repeated: harmless

  struct Cap {
    std::uint32_t code;
    std::uint32_t answer;
  };
  const Cap caps[] = {{5, 1}, {10, 1}, {11, 1}, {16, 0}, {0, 0}, {4, 0}, {15, 0}, {12345, 0}};
  for (const Cap& c : caps) EXPECT_EQ(module->capability(c.code), c.answer) << c.code;

  // The legacy initialise (so that FFGL 1.x hosts stay away), the CPU codes, codes we do not
  // implement and codes that do not exist.
  for (std::uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 37u, 48u, 49u, 51u, 52u, 1000u}) {
    EXPECT_EQ(module->callUInt(code, 0), ffgl::kFail) << code;
  }
  EXPECT_EQ(module->separatorCount(0), 0u);  // a count, never a failure value
  EXPECT_EQ(module->shortName(), nullptr);
  ffgl::GetThumbnailStruct thumb{7, 7, nullptr};
  EXPECT_EQ(module->callPtrResult(ffgl::kGetThumbnail, &thumb), ffgl::kFail);
  EXPECT_EQ(thumb.width, 0u);
  EXPECT_EQ(thumb.height, 0u);

  // The log callback is accepted and never called.
  static int logCalls = 0;
  module->setLogCallback([](const char*) { ++logCalls; });
  auto instance = module->instantiate(kViewport);
  ASSERT_TRUE(instance);
  instance->setFloat(0, 99.0f);
  instance->setText(8, nullptr);
  instance.reset();
  EXPECT_EQ(logCalls, 0);
  module->setLogCallback(nullptr);
  EXPECT_EQ(module->deinitialise(), ffgl::kSuccess);
}

TEST_F(FfglInterface, NullRecordsFailWithoutCrashing) {
  auto module = loadFresh();
  ASSERT_TRUE(module);
  auto instance = module->instantiate(kViewport);
  ASSERT_TRUE(instance);
  void* id = instance->id();
  // Codes that take a record: null fails, with and without an instance.
  for (std::uint32_t code :
       {ffgl::kSetParameter, ffgl::kProcessOpenGl, ffgl::kSetTime, ffgl::kResize,
        ffgl::kSetBeatInfo, ffgl::kSetHostInfo, ffgl::kGetParameterEvents, ffgl::kGetRange,
        ffgl::kGetThumbnail, ffgl::kGetParamGroup, ffgl::kGetParameterElementValue,
        ffgl::kSetParameterElementValue}) {
    EXPECT_EQ(module->callPtrResult(code, nullptr, id), ffgl::kFail) << code;
  }
  EXPECT_EQ(module->callPtr(ffgl::kGetParameterElementName, nullptr), nullptr);
  EXPECT_EQ(module->callPtr(ffgl::kGetFileParameterExtension, nullptr), nullptr);
  EXPECT_TRUE(hostlib::failedPointer(module->callPtr(ffgl::kInstantiateGl, nullptr)));

  // Half-filled records: null texts in host info, an empty or missing group buffer.
  ffgl::SetHostInfoStruct host{"Arena", nullptr};
  EXPECT_EQ(module->callPtrResult(ffgl::kSetHostInfo, &host, id), ffgl::kFail);
  host.version = "7.20";
  EXPECT_EQ(module->callPtrResult(ffgl::kSetHostInfo, &host, id), ffgl::kSuccess);
  char buffer[4] = {};
  ffgl::GetStringStruct group{0, {buffer, 0}};
  EXPECT_EQ(module->callPtrResult(ffgl::kGetParamGroup, &group), ffgl::kFail);
  group.stringBuffer = {nullptr, 3};
  EXPECT_EQ(module->callPtrResult(ffgl::kGetParamGroup, &group), ffgl::kFail);
  group.stringBuffer = {buffer, 3};  // cut to the host's size, no terminator written
  EXPECT_EQ(module->callPtrResult(ffgl::kGetParamGroup, &group), ffgl::kSuccess);
  EXPECT_EQ(std::string(buffer), "Sli");
}

TEST_F(FfglInterface, InstanceHandlesAreCheckedAndDestroyedOnce) {
  auto module = loadFresh();
  ASSERT_TRUE(module);
  auto a = module->instantiate(kViewport);
  auto b = module->instantiate(kViewport);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->id(), b->id());
  ASSERT_EQ(a->setFloat(10, 5.0f), ffgl::kSuccess);
  EXPECT_EQ(b->getFloat(10), 1.0f);  // each instance has its own store

  // Instance-only codes without an instance, or with a handle we never gave out.
  int notOurs = 0;
  for (void* bad : {static_cast<void*>(nullptr), static_cast<void*>(&notOurs)}) {
    EXPECT_EQ(module->callUInt(ffgl::kGetParameter, 0, bad), ffgl::kFail);
    EXPECT_TRUE(hostlib::failedPointer(module->callUIntPtr(ffgl::kGetParameterDisplay, 0, bad)));
    EXPECT_EQ(module->callUInt(ffgl::kGetInputStatus, 0, bad), ffgl::kFail);
    EXPECT_EQ(module->callUInt(ffgl::kConnect, 0, bad), ffgl::kFail);
    EXPECT_EQ(module->callUInt(ffgl::kSetSampleRate, 48000, bad), ffgl::kFail);
    EXPECT_EQ(module->callUInt(ffgl::kDeinstantiateGl, 0, bad), ffgl::kFail);
  }
  // Codes with an optional instance answer from the prototype without one, and refuse a
  // handle that is not ours.
  EXPECT_EQ(module->parameterVisibility(0, nullptr), 1u);
  EXPECT_EQ(module->parameterVisibility(0, &notOurs), ffgl::kFail);

  // Calls an instance accepts before any frame.
  EXPECT_EQ(a->inputStatus(0), ffgl::kInputInUse);
  EXPECT_EQ(a->inputStatus(1), ffgl::kFail);
  EXPECT_EQ(a->setTime(12.5), ffgl::kSuccess);
  EXPECT_EQ(a->setBeatInfo(128.0f, 0.25f), ffgl::kSuccess);
  EXPECT_EQ(a->setSampleRate(48000), ffgl::kSuccess);
  EXPECT_EQ(a->resize({0, 0, 1920, 1080}), ffgl::kSuccess);
  EXPECT_EQ(a->connect(), ffgl::kSuccess);
  EXPECT_EQ(a->disconnect(), ffgl::kSuccess);
  EXPECT_EQ(a->pendingEventCount(), 0u);
  EXPECT_EQ(module->parameterVisibility(0, a->id()), 1u);

  // 19 destroys once; the stale handle then fails like any unknown one.
  void* stale = a->id();
  EXPECT_EQ(a->deinstantiate(), ffgl::kSuccess);
  EXPECT_EQ(module->callUInt(ffgl::kDeinstantiateGl, 0, stale), ffgl::kFail);
  EXPECT_EQ(module->callUInt(ffgl::kGetParameter, 10, stale), ffgl::kFail);
  EXPECT_EQ(b->getFloat(10), 1.0f);
}

}  // namespace
