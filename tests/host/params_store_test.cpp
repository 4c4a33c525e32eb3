// The store operations the rest of the effect uses (row indices), on an instance created
// through the host interface in this process; what they change is read back as a host does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ffgl/plug_main.h"
#include "host/marovesque.h"
#include "host/params.h"
#include "hostlib/gl_host.h"

namespace {

ffgl::FFMixed ptr(const void* p) {
  ffgl::FFMixed m;
  m.pointerValue = const_cast<void*>(p);
  return m;
}

ffgl::FFMixed uint(std::uint32_t v) {
  ffgl::FFMixed m;
  m.pointerValue = nullptr;
  m.uintValue = v;
  return m;
}

float asFloat(ffgl::FFMixed m) {
  float f;
  std::memcpy(&f, &m.uintValue, sizeof f);
  return f;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(context.create(&error)) << error;  // instances are made with GL current
    // Naming the table links in the effect's registration, as the module's whole-archive
    // link does.
    ASSERT_EQ(kPluginDesc.paramCount, kRowCount);
    const ffgl::ViewportStruct viewport{0, 0, 320, 200};
    void* made = ffgl::plugMain(ffgl::kInstantiateGl, ptr(&viewport), nullptr).pointerValue;
    ASSERT_NE(made, nullptr);
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(made), ffgl::kFail);
    id = made;
    effect = static_cast<Marovesque*>(static_cast<ffgl::Plugin*>(id));
  }
  void TearDown() override {
    if (id) {
      EXPECT_EQ(ffgl::plugMain(ffgl::kDeinstantiateGl, uint(0), id).uintValue, 0u);
    }
  }

  void setFloat(std::uint32_t index, float v) {
    ffgl::SetParameterStruct q{};
    q.parameterNumber = index;
    std::memcpy(&q.newParameterValue.uintValue, &v, sizeof v);
    ASSERT_EQ(ffgl::plugMain(ffgl::kSetParameter, ptr(&q), id).uintValue, ffgl::kSuccess);
  }
  float getFloat(std::uint32_t index) {
    return asFloat(ffgl::plugMain(ffgl::kGetParameter, uint(index), id));
  }
  // The host's two-step collection: count, then consume (which clears).
  std::vector<ffgl::ParamEventStruct> collectEvents() {
    ffgl::GetParamEventsStruct q{};
    EXPECT_EQ(ffgl::plugMain(ffgl::kGetParameterEvents, ptr(&q), id).uintValue, 0u);
    std::vector<ffgl::ParamEventStruct> events(q.numEvents);
    q.events = events.data();
    EXPECT_EQ(ffgl::plugMain(ffgl::kGetParameterEvents, ptr(&q), id).uintValue, 0u);
    events.resize(q.numEvents);
    return events;
  }

  hostlib::GlContext context;
  void* id = nullptr;
  Marovesque* effect = nullptr;
};

TEST_F(StoreTest, EventRowCountsOnePressPerRiseAndIsConsumedOnce) {
  const std::uint32_t reload =
      static_cast<std::uint32_t>(effect->firstHostIndexOf(kRowReloadSlices));
  EXPECT_FALSE(effect->consumeEvent(kRowReloadSlices));
  for (float v : {1.0f, 1.0f, 0.0f, 1.0f}) setFloat(reload, v);  // two rises
  EXPECT_TRUE(effect->consumeEvent(kRowReloadSlices));           // acted on once for both
  EXPECT_FALSE(effect->consumeEvent(kRowReloadSlices));
  setFloat(reload, 0.0f);
  setFloat(reload, 0.7f);
  setFloat(reload, 0.9f);  // still up: no new press
  EXPECT_TRUE(effect->consumeEvent(kRowReloadSlices));
  EXPECT_FALSE(effect->consumeEvent(kRowReloadSlices));
}

TEST_F(StoreTest, SetRowColorRaisesValueEventsTheHostReadsBack) {
  setFloat(27, 0.5f);  // the host's own change raises nothing
  EXPECT_TRUE(collectEvents().empty());

  effect->setRowColor(kRowOuterColor, 0x00E5FF);
  const std::vector<ffgl::ParamEventStruct> events = collectEvents();
  ASSERT_EQ(events.size(), 3u);
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(events[k].parameterNumber, 24 + k);
    EXPECT_EQ(events[k].eventFlags, ffgl::kEventValue);
  }
  EXPECT_TRUE(collectEvents().empty());  // consumed
  EXPECT_NEAR(getFloat(24), 0.516993f, 5e-7);
  EXPECT_FLOAT_EQ(getFloat(25), 1.0f);
  EXPECT_FLOAT_EQ(getFloat(26), 1.0f);
  EXPECT_FLOAT_EQ(getFloat(27), 0.5f);  // alpha untouched
}

TEST_F(StoreTest, SetRowValueStoresUnchangedAndCollapsesRepeatedEvents) {
  effect->setRowValue(kRowLook, 99.6f);  // no rounding, no clamping
  effect->setRowValue(kRowLook, 7.25f);
  effect->setRowValue(kRowGridGap, -3.0f);
  EXPECT_EQ(effect->value(kRowLook), 7.25f);
  EXPECT_EQ(effect->value(kRowGridGap), -3.0f);

  // A small array takes the first pending event; the rest stay for the next call.
  ffgl::ParamEventStruct one[1];
  ffgl::GetParamEventsStruct q{};
  q.numEvents = 1;
  q.events = one;
  ASSERT_EQ(ffgl::plugMain(ffgl::kGetParameterEvents, ptr(&q), id).uintValue, 0u);
  ASSERT_EQ(q.numEvents, 1u);
  EXPECT_EQ(one[0].parameterNumber, 7u);  // Grid Gap comes first in index order
  const auto rest = collectEvents();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].parameterNumber, 10u);
  EXPECT_FLOAT_EQ(getFloat(10), 7.25f);
}

TEST_F(StoreTest, RowTextIsACopyOfTheHostsText) {
  ffgl::SetParameterStruct q{};
  q.parameterNumber = 4;
  q.newParameterValue.pointerValue = const_cast<char*>("Stage*");
  ASSERT_EQ(ffgl::plugMain(ffgl::kSetParameter, ptr(&q), id).uintValue, 0u);
  EXPECT_EQ(effect->rowText(kRowNameFilter), "Stage*");
  EXPECT_EQ(effect->rowText(kRowPresetFile), "");
  EXPECT_EQ(effect->rowText(kRowCount), "");
}

TEST(RgbToHsv, KnownColours) {
  struct Case {
    std::uint32_t rgb;
    float h, s, v;
  };
  const Case cases[] = {
      {0xFF00E6, 0.849673f, 1.0f, 1.0f},      {0xFFD400, 0.138562f, 1.0f, 1.0f},
      {0x1030FF, 0.644351f, 0.937255f, 1.0f}, {0x00E5FF, 0.516993f, 1.0f, 1.0f},
      {0x000000, 0.0f, 0.0f, 0.0f},           {0x808080, 0.0f, 0.0f, 128.0f / 255.0f},
      {0xFF0000, 0.0f, 1.0f, 1.0f},           {0xFF00FF, 5.0f / 6.0f, 1.0f, 1.0f},  // r wins ties
      {0x00FFFF, 0.5f, 1.0f, 1.0f},                                                 // g wins over b
      {0x0000FF, 4.0f / 6.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const fx::Hsv hsv = fx::rgbToHsv(c.rgb);
    EXPECT_NEAR(hsv.h, c.h, 5e-7) << std::hex << c.rgb;
    EXPECT_NEAR(hsv.s, c.s, 5e-7) << std::hex << c.rgb;
    EXPECT_NEAR(hsv.v, c.v, 5e-7) << std::hex << c.rgb;
  }
}

// The one rounding of whole-number rows, in the type each caller rounds in: float for the
// stored values, double for their display.
TEST(RoundHalfUp, HalvesGoUpAndFloatKeepsItsOwnSum) {
  const float floats[][2] = {{0.5f, 1.0f},
                             {1.5f, 2.0f},
                             {2.5f, 3.0f},
                             {-0.5f, 0.0f},
                             {-1.5f, -1.0f},
                             {511.49f, 511.0f},
                             {0.49999997f, 1.0f},        // 0.49999997f + 0.5f rounds to 1
                             {8388609.0f, 8388610.0f}};  // the sum ties to the even neighbour
  for (const auto& c : floats) EXPECT_EQ(fx::roundHalfUp(c[0]), c[1]) << c[0];
  EXPECT_EQ(fx::roundHalfUp(double(0.49999997f)), 0.0);
  EXPECT_EQ(fx::roundHalfUp(8388609.0), 8388609.0);

  EXPECT_EQ(fx::roundHalfUpToInt(2.5f), 3);
  EXPECT_EQ(fx::roundHalfUpToInt(-2.5), -2);
  EXPECT_EQ(fx::roundHalfUpToInt(2147483520.0f), 2147483520);  // the last float below 2^31
  EXPECT_EQ(fx::roundHalfUpToInt(2147483648.0f), INT32_MAX);
  EXPECT_EQ(fx::roundHalfUpToInt(1e30), INT32_MAX);
  EXPECT_EQ(fx::roundHalfUpToInt(-1e30f), INT32_MIN);
  EXPECT_EQ(fx::roundHalfUpToInt(std::nan("")), INT32_MIN);
}

}  // namespace
