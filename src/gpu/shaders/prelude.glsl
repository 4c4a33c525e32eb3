// Shared helpers, placed after the #version line of every fragment stage.

// c = (hue 0..1, saturation 0..1, value).
vec3 hsv2rgb(vec3 c) {
  vec3 q = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
  return c.z * mix(vec3(1.0), clamp(q - 1.0, 0.0, 1.0), c.y);
}
