// A host that unloads the module while the slice watcher runs, without de-initialising first.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frame_fixture.h"

namespace {

TEST(ModuleUnload, WithoutDeinitialiseStopsTheWatcherBeforeTheCodeGoes) {
  frame_test::FrameHost host;
  std::string error;
  // A private copy, so that dlclose really unmaps it (the shared module stays loaded by others).
  host.module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, /*privateCopy=*/true);
  ASSERT_TRUE(host.module) << error;
  ASSERT_TRUE(frame_test::ensureContext(&error)) << error;
  ASSERT_TRUE(hostlib::makePattern("gradient", 32, 24, &host.picture));
  ASSERT_TRUE(host.input.create(host.picture));
  ASSERT_TRUE(host.target.create(32, 24));
  host.instance = host.module->instantiate(ffgl::ViewportStruct{0, 0, 32, 24});
  ASSERT_TRUE(host.instance);
  // The first frame starts the process-wide watcher thread inside the module.
  EXPECT_EQ(host.frame(), ffgl::kSuccess);
  host.instance.reset();
  host.module.reset();  // dlclose, no code 2
  // The watcher wakes about once a second; had it survived, it would now run unmapped code
  // and take this process down.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  SUCCEED();
}

}  // namespace
