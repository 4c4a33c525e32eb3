// Everything that shapes the scene for one frame, condensed from the parameter values into
// one plain record. The scene builder compares parts of it with what it built last time.
//
// The record is filled from plain values, not from the parameter store: the host layer
// reads its rows and hands them over (scene does not know the parameter table).
#pragma once

#include <cstdint>
#include <string>

enum SliceMode { kSliceModeAdvancedOutput = 0, kSliceModeGrid = 1, kSliceModeFullFrame = 2 };

struct SceneRequest {
  int32_t sliceMode = kSliceModeAdvancedOutput;  // any value but 0 and 1 gives the full frame
  int32_t screen = 0;                            // 0 = every screen, n >= 1 only slices of screen n
  int32_t sliceFrom = 0;    // first slice position kept, 1-based; 0 = no lower bound
  int32_t sliceTo = 0;      // last slice position kept, 1-based; 0 = no upper bound
  std::string nameFilter;   // UTF-8 tokens separated by ',' or ';'
  int32_t gridColumns = 3;  // clamped to 1..64 by the layout
  int32_t gridRows = 2;
  float gridGap = 0.0f;        // px between grid cells and at the frame edges
  int32_t joinMode = 0;        // 0 separate units, 2 touching slices merge
  float cornerRadius = 0.0f;   // px
  float dashPeriod = 40.0f;    // px, one dash plus one gap
  int32_t dashFit = 0;         // 0 per side, 1 whole loop, 2 off
  float insideReach = 16.0f;   // px drawn at most inside the outline
  float outsideReach = 16.0f;  // px drawn at most outside it
  int32_t viewWidth = 0;       // output px
  int32_t viewHeight = 0;
};

// The slice group's rows, in real units as the store holds them.
struct SliceRowValues {
  float slices = 0.0f;
  float screen = 0.0f;
  float sliceFrom = 0.0f;
  float sliceTo = 0.0f;
  std::string nameFilter;
  float gridColumns = 3.0f;
  float gridRows = 2.0f;
  float gridGap = 0.0f;
};

// The rows that decide merging, rounding, dash fitting and how far drawing reaches.
struct StyleRowValues {
  float thickness[3] = {0.0f, 0.0f, 0.0f};  // px: outer, middle, inner line
  float distance[3] = {0.0f, 0.0f, 0.0f};   // px inside the outline
  float dashLength = 20.0f;                 // px
  float dashGap = 20.0f;                    // px
  float dashFit = 0.0f;
  float joinBorders = 0.0f;   // on above 0.5
  float cornerRadius = 0.0f;  // px
  float glow = 0.0f;          // counts above 0.001
  float glowSize = 0.0f;      // px
};

// How far the glow of the lines spreads, from "Glow" and "Glow Size": the scene's reaches
// (how far its quads extend) and the line program's Gaussian both come from here.
struct GlowExtent {
  float size = 0.0f;   // px; 0 when the amount is too small to show
  float sigma = 0.5f;  // px, of the Gaussian falloff; never below 0.5
  float reach = 0.0f;  // px beyond a line's band that the glow is drawn to
};
GlowExtent glowExtent(float glow, float glowSize);

// Option and integer parameters are read rounded half away from zero.
int32_t roundHalfAway(float value);

// The slice fields and the output size; every other field keeps its initial value.
SceneRequest makeSceneRequest(const SliceRowValues& rows, int32_t viewWidth, int32_t viewHeight);

// Fills joinMode, cornerRadius, dashPeriod, dashFit and both reaches.
void applyStyleRows(const StyleRowValues& rows, SceneRequest& request);
