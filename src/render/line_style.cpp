#include "render/line_style.h"

#include <algorithm>
#include <cmath>

Rgba hsvToRgba(float h, float s, float v, float a) {
  const float f = (h - std::floor(h)) * 6.0f;
  const float i = std::floor(f);
  const float t = f - i;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * t);
  const float u = v * (1.0f - s * (1.0f - t));
  int sector = static_cast<int>(i) % 6;  // 6 only when h - floor(h) rounds up to 1
  if (sector < 0) sector += 6;           // NaN hue: any sector, the values are NaN anyway
  switch (sector) {
    case 0:
      return {v, u, p, a};
    case 1:
      return {q, v, p, a};
    case 2:
      return {p, v, u, a};
    case 3:
      return {p, q, v, a};
    case 4:
      return {u, p, v, a};
    default:
      return {v, p, q, a};
  }
}

void packLineStyle(const LineStyle& s, const FrameMapping& m, float* out) {
  const auto put = [out](int slot, float x, float y, float z, float w) {
    float* v = out + 4 * slot;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
  };
  put(kStyle_VIEW, m.viewWidth, m.viewHeight, m.originX, m.originY);
  put(kStyle_SCALE, m.scaleX, m.scaleY, s.reach[0], s.reach[1]);
  // The join travels as a float: the program compares it with 0.5.
  put(kStyle_TH, s.th[0], s.th[1], s.th[2], float(s.join));
  put(kStyle_DI, s.di[0], s.di[1], s.di[2], s.chaseWidth);
  const int colourSlots[3] = {kStyle_COL_O, kStyle_COL_M, kStyle_COL_I};
  for (int i = 0; i < 3; ++i)
    put(colourSlots[i], s.colour[i].r, s.colour[i].g, s.colour[i].b, s.colour[i].a);
  put(kStyle_DASH, s.dash[0], s.dash[1], s.dash[2], s.dash[3]);
  put(kStyle_GLOW, s.glow[0], s.glow[1], s.glow[2], s.glow[3]);
  put(kStyle_FX, s.fx[0], s.fx[1], s.fx[2], s.fx[3]);
  put(kStyle_DASH_ON, s.dashOn[0], s.dashOn[1], s.dashOn[2],
      s.part == LinePart::kGlow ? 1.0f : 0.0f);
}

LineStyle linePartStyle(const LineStyle& style, LinePart part) {
  LineStyle s = style;
  s.part = part;
  if (part == LinePart::kLines && style.reach[1] > 0.0f) {
    // The same test and sum as the scene request's reaches with the glow left out.
    float deepest = 0.0f;
    for (int i = 0; i < 3; ++i)
      if (style.th[i] > 0.01f) deepest = std::max(deepest, style.th[i] + style.di[i]);
    s.reach[0] = std::min(style.reach[0], deepest + kLineReachPad);
    s.reach[1] = std::min(style.reach[1], kLineReachPad);
  }
  return s;
}
