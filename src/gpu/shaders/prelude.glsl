// Shared helpers, placed after the #version line of every fragment stage.

// Hashes without sine: stable across drivers, inputs are any real numbers.
float h11(float p) {
  p = fract(p * 0.1031);
  p *= p + 33.33;
  p *= p + p;
  return fract(p);
}

float h21(vec2 p) {
  vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

vec2 h22(vec2 p) {
  vec3 p3 = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.xx + p3.yz) * p3.zy);
}

vec3 h31(float p) {
  vec3 p3 = fract(vec3(p) * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.xxy + p3.yzz) * p3.zyx);
}

// Value noise on a unit lattice, smooth (cubic) between the corners, range 0..1.
float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = h21(i);
  float b = h21(i + vec2(1.0, 0.0));
  float c = h21(i + vec2(0.0, 1.0));
  float d = h21(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Value noise that repeats every `per` lattice cells along x (closed loops along an outline).
float pnoise(vec2 p, float per) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float x0 = mod(i.x, per);
  float x1 = mod(i.x + 1.0, per);
  float a = h21(vec2(x0, i.y));
  float b = h21(vec2(x1, i.y));
  float c = h21(vec2(x0, i.y + 1.0));
  float d = h21(vec2(x1, i.y + 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p) {
  float sum = 0.0;
  float amplitude = 0.5;
  for (int octave = 0; octave < 4; ++octave) {
    sum += amplitude * vnoise(p);
    amplitude *= 0.5;
    p = p * 2.03 + 17.1;
  }
  return sum;
}

float pfbm(vec2 p, float per) {
  float sum = 0.0;
  float amplitude = 0.5;
  for (int octave = 0; octave < 3; ++octave) {
    sum += amplitude * pnoise(p, per);
    amplitude *= 0.5;
    p *= 2.0;
    per *= 2.0;
  }
  return sum;
}

// c = (hue 0..1, saturation 0..1, value).
vec3 hsv2rgb(vec3 c) {
  vec3 q = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
  return c.z * mix(vec3(1.0), clamp(q - 1.0, 0.0, 1.0), c.y);
}

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// Antialiased step one pixel wide; edge and x in pixels.
float aastep(float edge, float x) { return clamp((x - edge) + 0.5, 0.0, 1.0); }

// 1 inside [lo, hi], fading over one pixel at each end; all in pixels.
float band(float x, float lo, float hi) { return clamp(min(x - lo, hi - x) + 0.5, 0.0, 1.0); }
