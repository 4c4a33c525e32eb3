// Lines in narrow slices and round corners, through the module with slices read from a setup
// file: a band that does not fit a slice fades out whole instead of being cut at the middle,
// two bands that meet in the middle leave no seam, and a dash moving round a corner changes
// the picture as evenly there as anywhere along a side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "render_fixture.h"
#include "slices/temp_tree.h"

namespace render_test {
namespace {

// One host drawing the outlines of a setup file (composition px, y down; one composition px
// is one output px) with solid plain lines and no glow.
class SetupSlices : public ::testing::Test {
 protected:
  void open(const std::vector<std::vector<std::array<float, 2>>>& outlines,
            const std::vector<Band>& bands) {
    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
    ASSERT_TRUE(replaceFile(dir / "stage.xml", setupXml(outlines)));
    host.plainLines();
    ASSERT_TRUE(host.set("Slices", 0));  // "Advanced Output"
    ASSERT_TRUE(host.setText("Preset File", dir / "stage.xml"));
    const char* thickness[3] = {"Outer Thickness", "Middle Thickness", "Inner Thickness"};
    const char* distance[3] = {"Outer Distance", "Middle Distance", "Inner Distance"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(host.set(thickness[i], bands[size_t(i)].to - bands[size_t(i)].from));
      ASSERT_TRUE(host.set(distance[i], bands[size_t(i)].from));
    }
  }

  // The watcher reads the file on its own thread: frames until output pixel (x, y) shows the
  // outer line's red.
  void waitForRed(int x, int y) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const hostlib::Image image = host.frameAndRead();
      if (image.width == kWidth && pixelAt(image, x, y).r > 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the setup file never reached the picture";
  }

  RenderHost host;
  testing_files::TempDir dir;
};

// Depth (px) of output pixel centre (x, y) inside the axis-aligned box x0..x1, y0..y1 (output
// px, y up); negative outside.
float boxDepth(float x, float y, float x0, float y0, float x1, float y1) {
  return std::min(std::min(x - x0, x1 - x), std::min(y - y0, y1 - y));
}

// Three strips 140 px long: A 23 px wide (output y 59..82), B 30 px wide (output y 10..40),
// C 5 px wide (output y 47..52), narrower than twice the outer line: the outline's own line
// (solid, from the outline) fills it whole from both sides.
// The middle band reaches exactly to A's middle (11.5 px); the inner band (14..17 px) fits
// neither: A's half width is 11.5 px, B's 15 px. Before, each strip's two long sides drew the
// inner band up to the middle from both sides: a 2 px blue line in B (1 px of it from each
// side), and A's middle row showed half the middle line's green from each side (a dark seam).
TEST_F(SetupSlices, ABandThatDoesNotFitFadesAndBandsThatMeetLeaveNoSeam) {
  const std::vector<Band> bands = {
      {0, 3, {255, 0, 0}}, {7.5f, 11.5f, {0, 255, 0}}, {14, 17, {0, 0, 255}}};
  open({{{10, 8}, {150, 8}, {150, 31}, {10, 31}},
        {{10, 50}, {150, 50}, {150, 80}, {10, 80}},
        {{10, 38}, {150, 38}, {150, 43}, {10, 43}}},
       bands);
  if (HasFatalFailure()) return;
  waitForRed(80, 11);
  if (HasFatalFailure()) return;
  const hostlib::Image image = host.frameAndRead();
  dumpPicture(image, "narrow strips");

  // Outer and middle lines exactly where the depth says; nothing at the inner band's depths.
  const std::vector<Band> drawn = {bands[0], bands[1]};
  int checked = 0;
  const auto errors = checkBands(
      image, drawn,
      [](float x, float y) {
        return std::max(std::max(boxDepth(x, y, 10, 59, 150, 82), boxDepth(x, y, 10, 10, 150, 40)),
                        boxDepth(x, y, 10, 47, 150, 52));
      },
      &checked);
  EXPECT_TRUE(errors.empty()) << errors.size() << " mismatches, first: " << errors.front();
  EXPECT_GT(checked, kWidth * kHeight * 8 / 10);
  int blue = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) blue += pixelAt(image, x, y).b > 0 ? 1 : 0;
  EXPECT_EQ(blue, 0) << "pixels of an inner line that fits nowhere";

  // Strip A's middle row (pixel centres at output y 70.5, the strip's middle) lies half in
  // the middle band from each long side: whole green, no seam (from 11.5 px inside each short
  // end on, where the short end's own band begins, plus its 6 px of width).
  for (int x = 18; x < 142; ++x) {
    const Pixel p = pixelAt(image, x, 70);
    EXPECT_EQ(p.g, 255) << "x " << x;
    EXPECT_EQ(p.a, 255) << "x " << x;
  }
}

// A comb: a bar 30 px tall (composition y 52..82) with twelve teeth 8 px wide and 4 px apart
// on top of it, one outline. Each side has far more rivals within the lines' reach than a
// list keeps, so the unit gets an owner grid, whose cells list only who may own a pixel. The
// inner band (14..17 px) fits nowhere: the bar is 15 px deep at most, the teeth 4 px. Not one
// pixel of it may show. A gridded unit used to have no measure of the slice's width there,
// and drew the 1 px of the band that lies within the bar's middle along the whole bar.
TEST_F(SetupSlices, ABandThatDoesNotFitFadesInAUnitWithAnOwnerGrid) {
  const std::vector<Band> bands = {{0, 3, {255, 0, 0}}, {0, 0, {0, 255, 0}}, {14, 17, {0, 0, 255}}};
  std::vector<std::array<float, 2>> comb = {{10, 82}, {150, 82}, {150, 12}};
  for (int i = 11; i >= 0; --i) {
    const float x0 = 10.0f + 12.0f * float(i);
    if (i < 11) comb.insert(comb.end(), {{x0 + 12, 12}, {x0 + 12, 52}, {x0 + 8, 52}, {x0 + 8, 12}});
    if (i == 0) comb.push_back({x0, 12});
  }
  open({comb}, bands);
  if (HasFatalFailure()) return;
  waitForRed(80, kHeight - 81);
  if (HasFatalFailure()) return;
  const hostlib::Image image = host.frameAndRead();
  dumpPicture(image, "comb");
  int red = 0, blue = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      red += pixelAt(image, x, y).r > 200 ? 1 : 0;
      blue += pixelAt(image, x, y).b > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(red, 1500) << "the outer line should show round every tooth";
  EXPECT_EQ(blue, 0) << "pixels of an inner line that fits nowhere";
}

// Pixels of an 8-bit RGBA picture that differ between two pictures inside a box (output px,
// y up, x0..x1 and y0..y1 inclusive), and the sum of their absolute differences.
struct Change {
  int pixels = 0;
  long sum = 0;
};
Change changeIn(const hostlib::Image& a, const hostlib::Image& b, int x0, int y0, int x1, int y1) {
  Change c;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Pixel p = pixelAt(a, x, y);
      const Pixel q = pixelAt(b, x, y);
      const int d = std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      c.pixels += d > 0 ? 1 : 0;
      c.sum += d;
    }
  return c;
}

// A triangle with a 50 degree tip at output (150, 45) and two 65 degree corners; its middle
// line dashed (30 px dashes, 20 px gaps, fitted per side), 10 px thick at 6 px, so that the
// wedge past the line's corner point at the tip (between the two sides' normals there) holds
// about 50 px. The dashes are locked to the host's bar ("4 Beats": one period per bar), and
// the bar phase steps by 1/40 of a period per frame: one whole period in 40 frames. Near the
// tip the change between frames must stay even: before, the wedge switched on or off in one
// frame as a dash end passed the corner's pattern number, a spike of several times the
// median change.
TEST_F(SetupSlices, ADashMovesRoundACornerWithoutJumps) {
  const std::vector<Band> bands = {{0, 3, {255, 0, 0}}, {6, 16, {0, 255, 0}}, {20, 20, {0, 0, 0}}};
  open({{{70, 8}, {70, 82}, {150, 45}}}, bands);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(host.set("Dashed Line", 0));  // "Middle"
  ASSERT_TRUE(host.set("Dash Length", 30));
  ASSERT_TRUE(host.set("Dash Gap", 20));
  ASSERT_TRUE(host.set("BPM Sync", 1));  // "4 Beats"
  ASSERT_TRUE(host.set("Dash Speed", 40));
  waitForRed(71, 45);
  if (HasFatalFailure()) return;

  constexpr int kSteps = 40;
  std::vector<hostlib::Image> frames;
  for (int i = 0; i <= kSteps; ++i) {
    // Bar phases 1/40, 2/40 .. 39/40, 0 (the next bar), 1/40: the first one moves it (a
    // phase that never moved is not used).
    const float phase = float((i + 1) % kSteps) / float(kSteps);
    ASSERT_EQ(host.instance->setBeatInfo(120.0f, phase), ffgl::kSuccess);
    frames.push_back(host.frameAndRead());
    ASSERT_EQ(frames.back().width, kWidth);
  }
  dumpPicture(frames[0], "corner dash 0");
  dumpPicture(frames[kSteps / 2], "corner dash 20");

  // The tip's band: output x 100..150 around y 45 (the middle line's corner point lies 26 px
  // before the tip, its wedge reaches to 14 px before it).
  std::vector<long> sums;
  std::vector<int> counts;
  for (int i = 0; i < kSteps; ++i) {
    const Change c = changeIn(frames[size_t(i)], frames[size_t(i) + 1], 100, 25, 150, 65);
    sums.push_back(c.sum);
    counts.push_back(c.pixels);
  }
  std::vector<long> sorted = sums;
  std::sort(sorted.begin(), sorted.end());
  const long median = sorted[sorted.size() / 2];
  const long largest = sorted.back();
  std::string trace;
  for (size_t i = 0; i < sums.size(); ++i)
    trace += std::to_string(counts[i]) + "/" + std::to_string(sums[i]) + " ";
  SCOPED_TRACE("changed pixels/sum per step: " + trace);
  ASSERT_GT(median, 0);
  // Even: two dash ends sweep the box at a constant speed, so a step changes about the same
  // amount whether an end is on a side or going round the tip. An end crossing the band near
  // the tip crosses more of it than along a side (the largest step here is 1.2 x the median);
  // a wedge switching at once made 2.2 x.
  EXPECT_LE(largest, median * 3 / 2);
  // And the wedge is reached: the dashes do go round (the box is not static).
  EXPECT_GT(*std::min_element(sums.begin(), sums.end()), 0);
}

}  // namespace
}  // namespace render_test
