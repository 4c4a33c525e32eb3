// Every function code, one row each: the whole 64-bit answer with no instance, with a live
// instance and with a handle the module never gave out, all with a zeroed input (index 0 or
// a null record). Pins the dispatcher's routing: which codes need an instance, which take one
// optionally, which ignore it, and that unknown codes fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"

namespace {

const ffgl::ViewportStruct kViewport{0, 0, 640, 360};

// What a call answers. Scalars travel with the upper half zero.
enum class Kind { Fail, Scalar, Null, Pointer };

struct Answer {
  Kind kind;
  std::uint32_t value;  // Scalar only
};

constexpr Answer kF{Kind::Fail, 0};
constexpr Answer kNull{Kind::Null, 0};
constexpr Answer kPtr{Kind::Pointer, 0};
constexpr Answer u(std::uint32_t v) { return {Kind::Scalar, v}; }

struct CodeCase {
  std::uint32_t code;
  Answer none;     // null instance
  Answer live;     // an instance of this module
  Answer foreign;  // a handle that is not one of ours
};

// Parameter 0 is "Slices": an option (type 11) with 3 elements, default and value 0, no file
// extensions. 2 (de-initialise) and 19 (destroy) change what later rows see: tested apart.
const CodeCase kCases[] = {
    {0, kPtr, kPtr, kPtr},      // info record
    {1, kF, kF, kF},            // legacy initialise
    {3, kF, kF, kF},            // CPU frame
    {4, u(55), u(55), u(55)},   // parameter count
    {5, kPtr, kPtr, kPtr},      // name
    {6, u(0), u(0), u(0)},      // default, float bits of 0
    {7, kF, kPtr, kF},          // display text
    {8, kF, kF, kF},            // set parameter, null record
    {9, kF, u(0), kF},          // value, float bits of 0
    {10, u(0), u(0), u(0)},     // capability 0
    {11, kF, kF, kF},           // CPU instantiate
    {12, kF, kF, kF},           // CPU deinstantiate
    {13, kPtr, kPtr, kPtr},     // extended info record
    {14, kF, kF, kF},           // CPU frame copy
    {15, u(11), u(11), u(11)},  // type
    {16, kF, u(1), kF},         // input status of channel 0
    {17, kF, kF, kF},           // frame, null record
    {18, kF, kF, kF},           // instantiate, null viewport
    {20, kF, kF, kF},           // time, null record
    {21, kF, u(0), kF},         // connect
    {22, kF, u(0), kF},         // disconnect
    {23, kF, kF, kF},           // resize, null record
    {24, kF, kF, kF},           // 24..30 do not exist
    {25, kF, kF, kF},           //
    {26, kF, kF, kF},           //
    {27, kF, kF, kF},           //
    {28, kF, kF, kF},           //
    {29, kF, kF, kF},           //
    {30, kF, kF, kF},           //
    {31, u(3), u(3), kF},       // element count
    {32, u(0), u(0), u(0)},     // usage
    {33, kNull, kNull, kNull},  // short name: none
    {34, u(0), u(0), u(0)},     // initialise
    {35, kNull, kNull, kF},     // element name, null record
    {36, kF, kF, kF},           // element value, null record
    {37, kF, kF, kF},           // set element value
    {38, kF, kF, kF},           // beat, null record
    {39, kF, kF, kF},           // host info, null record
    {40, kF, u(0), kF},         // sample rate 0
    {41, kF, kF, kF},           // range, null record
    {42, kF, kF, kF},           // thumbnail, null record
    {43, u(0), u(0), u(0)},     // file extension count
    {44, kNull, kNull, kNull},  // file extension, null record
    {45, u(1), u(1), kF},       // visibility
    {46, kF, kF, kF},           // events, null record
    {47, u(0), u(0), u(0)},     // separator count
    {48, kF, kF, kF},           // separator index
    {49, kF, kF, kF},           // enable capability
    {50, kF, kF, kF},           // group, null record
    {51, kF, kF, kF},           // display name
    {52, kF, kF, kF},           // beyond the last known code
    {100, kF, kF, kF},          //
    {1000, kF, kF, kF},         //
    {0xFFFFFFFFu, kF, kF, kF},  //
};

::testing::AssertionResult answers(const ffgl::FFMixed& m, const Answer& a) {
  const auto bits = reinterpret_cast<std::uintptr_t>(m.pointerValue);
  bool ok = false;
  switch (a.kind) {
    case Kind::Fail:
      ok = bits == 0xFFFFFFFFu;
      break;
    case Kind::Scalar:
      ok = bits == a.value;
      break;
    case Kind::Null:
      ok = bits == 0;
      break;
    case Kind::Pointer:
      ok = !hostlib::failedPointer(m.pointerValue);
      break;
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "answered 0x" << std::hex << bits;
}

ffgl::FFMixed zeroInput() {
  ffgl::FFMixed in;
  in.pointerValue = nullptr;
  return in;
}

TEST(FfglCodes, EveryCodeWithNoLiveAndForeignInstance) {
  hostlib::GlContext context;
  std::string error;
  ASSERT_TRUE(context.create(&error)) << error;
  auto module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, /*privateCopy=*/true);
  ASSERT_TRUE(module) << error;
  auto instance = module->instantiate(kViewport);
  ASSERT_TRUE(instance);
  int notOurs = 0;
  for (const CodeCase& c : kCases) {
    EXPECT_TRUE(answers(module->call(c.code, zeroInput(), nullptr), c.none)) << c.code;
    EXPECT_TRUE(answers(module->call(c.code, zeroInput(), instance->id()), c.live)) << c.code;
    EXPECT_TRUE(answers(module->call(c.code, zeroInput(), &notOurs), c.foreign)) << c.code;
  }
  // 19 needs a live instance; 2 answers success and leaves the instances alone.
  EXPECT_TRUE(answers(module->call(ffgl::kDeinstantiateGl, zeroInput(), nullptr), kF));
  EXPECT_TRUE(answers(module->call(ffgl::kDeinstantiateGl, zeroInput(), &notOurs), kF));
  EXPECT_TRUE(answers(module->call(ffgl::kDeinitialise, zeroInput(), nullptr), u(0)));
  EXPECT_EQ(instance->getFloatBits(0), 0u);
  EXPECT_EQ(instance->deinstantiate(), ffgl::kSuccess);
}

}  // namespace
