// Points, vectors and boxes of the scene stages (output px, y up unless a stage says
// otherwise), with the few helpers they share. Each helper is the plain single-precision
// expression written out, in the same operation order everywhere: the owner grid and the line
// program compare distances bit for bit, so no helper may reorder or fuse its arithmetic.
#pragma once

#include <algorithm>
#include <cmath>

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

inline Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 mul(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// z of the 3-D cross product: positive when b turns left (counter-clockwise) from a.
inline float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float len(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Larger than any extent or distance in px: marks empty boxes and unknown bounds.
constexpr float kHugeExtent = 1e30f;

// Axis-aligned box (px).
struct Box2 {
  float minX, minY, maxX, maxY;
};

// Whether two boxes meet (touching edges count).
inline bool touches(const Box2& a, const Box2& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Squared distance (px^2) from q to the box, 0 inside.
inline float boxDistance2(const Box2& b, Vec2 q) {
  const float dx = std::max(std::max(b.minX - q.x, q.x - b.maxX), 0.0f);
  const float dy = std::max(std::max(b.minY - q.y, q.y - b.maxY), 0.0f);
  return dx * dx + dy * dy;
}
