// An independent CPU reference for what the effect draws along a ring with sharp corners: the
// animation phases (dash, colour effect, chase light) and the colour of a pixel near the ring,
// written from the documented behaviour alone. It shares no code with the plug-in, so a test
// that compares the module's read-back pixels with it fails when either formula breaks.
//
// Space: output px, origin at the lower-left corner, y up; a pixel (x, y) is sampled at its
// centre (x + 0.5, y + 0.5). Depths are px from the outline into the ring's inside. Pattern
// numbers count dash periods along the ring.
#pragma once

#include <array>
#include <vector>

namespace line_ref {

// Straight colour 0..1, or premultiplied where a function says so.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

// A colour parameter's hue, saturation, brightness (0..1 each, hue 1 is hue 0) and alpha
// through the six-sector HSV conversion.
Rgba colourOf(double h, double s, double v, double a = 1.0);

// The effect's three phases, 32-bit floats as it keeps them.
struct Phases {
  float dash = 0;   // periods, within (-1024, 1024)
  float fx = 0;     // colour-effect cycles, within [0, 1024)
  float chase = 0;  // fraction of the ring, [0, 1)
};

// One frame of dt s with "BPM Sync" off: speeds are "Dash Speed" (px/s), "Color FX Speed" and
// "Chase Speed"; period is the dash period, px.
void stepPhases(Phases& phases, float dt, float dashSpeed, float period, float fxSpeed,
                float chaseSpeed);
// The dash phase under "BPM Sync" element n (1 "4 Beats" .. 5 "1/4 Beat") at a beat position;
// "Dash Speed" gives only the direction.
float syncedDashPhase(double beat, int n, float dashSpeed);

// The parameters that shape the lines, in the parameters' own units (px, fractions).
struct Style {
  float thickness[3] = {6, 9, 5};  // outer, middle, inner
  float distance[3] = {0, 14, 34};
  Rgba colour[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  int dashedLine = 4;  // "Dashed Line" element: 0 Middle, 1 Outer, 2 Inner, 3 All, 4 None, 5 O+I
  float dashLength = 30, dashGap = 20;
  float dashSpeed = 85;  // px/s; here only its sign (the arrow's facing) is read
  int dashShape = 0;     // 0 Rect, 1 Round, 2 Dot, 3 Arrow, 4 Diamond, 5 Slant, 6 Double
  int dashFit = 0;       // 0 Per Side, 1 Whole Loop, 2 Off
  int colorFx = 0;       // 0 None, 1 Rainbow Flow, 2 Gradient, 3 Pulse, 4 Alternate, 5 Strobe,
                         // 6 Dash Colors
  bool chase = false;
  float chaseWidth = 0.12f;  // fraction of the ring
  float glow = 0, glowSize = 10, brightness = 1, fxOpacity = 1;

  float period() const;  // px of one dash and one gap, at least 2
};

// A ring with sharp corners, counter-clockwise (its inside to the left of travel), starting
// at its first point; side i runs from point i to point i + 1.
struct Ring {
  std::vector<std::array<double, 2>> points;
};
// A rectangle as the effect rings it: from its lower-left corner, sides 0 bottom (rightwards),
// 1 right, 2 top, 3 left.
Ring rectangle(double x0, double y0, double x1, double y1);

// The pixel as its owning side sees it.
struct Place {
  int side = -1;
  double d = 0;        // depth, px
  double outline = 0;  // px to the owning side (as a segment), the glow window's distance
  double s = 0;        // px along the ring
  double L = 0;        // ring length, px
  double along = 0;    // px along the owning side from its start
  double d2 = 0;       // depth below the line of the side that meets at the nearer corner
  int side2 = -1;      // that side
  double along2 = 0;   // px along it
  bool steady = true;  // false next to an ownership tie (a corner's bisector)
};
Place placeOf(const Ring& ring, double x, double y);

// What a pixel shows over transparent black: premultiplied colour, 0..1. steady is false
// where a pattern or ownership edge passes so close that float rounding may flip it.
struct Shade {
  Rgba colour;
  bool steady = true;
};
Shade shade(const Ring& ring, const Style& style, const Phases& phases, int viewWidth,
            int viewHeight, int x, int y);

// Whether the style's glow is drawn at half resolution: its light at a pixel is then the
// linear read-back of the light at the centres of 2 x 2 px blocks.
bool halfResolutionGlow(const Style& style);

// Dash periods per side of the ring under the style's fit, and the pattern number at each
// side's start; the ring's period count.
struct Pattern {
  std::vector<double> periods;
  std::vector<double> start;
  double ringPeriods = 0;
};
Pattern patternOf(const Ring& ring, const Style& style);

// px along a side's line at depth D per period (the side's length less its two mitres).
double periodPx(const Ring& ring, const Pattern& pattern, int side, double depth);

}  // namespace line_ref
