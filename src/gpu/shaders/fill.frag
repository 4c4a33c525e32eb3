// Fill program, fragment body. The program builder puts "#version 410 core" and the prelude
// in front of this text.
//
// Paints each slice box in one colour with an anti-aliased edge one px wide.
//
// Textures: uUnitTex (unit 1), 256 x 4 RGBA32F, UnitValues, one texel per unit (x = level),
// read with texelFetch at (i & 255, i >> 8).
// Uniforms: uFill vec4, fill colour rgb and opacity a, straight (not premultiplied).
// Output: oCol, premultiplied, for blending with (1, 1 - source alpha).

uniform sampler2D uUnitTex;

in vec2 vP;
in vec2 vQ;
flat in vec2 vHalf;
flat in vec2 vIdx;
flat in vec4 vFrame;

vec4 fxUnit(float u) {
  int i = int(u + 0.5);
  return texelFetch(uUnitTex, ivec2(i & 255, i >> 8), 0);
}

uniform vec4 uFill;

out vec4 oCol;

void main() {
  vec2 q = abs(vQ);
  // A pixel centre on the box edge gets half coverage, one px inside full coverage.
  float cov = clamp(min(vHalf.x - q.x, vHalf.y - q.y) + 0.5, 0.0, 1.0);
  oCol = vec4(uFill.rgb * uFill.a, uFill.a) * cov;
}
