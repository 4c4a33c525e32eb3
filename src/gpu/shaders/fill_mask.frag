// Fill program for the coverage mask, fragment body. The program builder puts
// "#version 410 core" and the prelude in front of this text.
//
// Paints the fill colour scaled by the pixel's coverage: the exact share of the pixel inside
// the masked outlines, rasterised on the CPU.
//
// Textures: uMask (unit 2), R8, texel (i, j) for the pixel (uRect.x + i, uRect.y + j).
// Uniforms: uFill vec4, fill colour rgb and opacity a, straight (not premultiplied);
// uRect vec4, the mask's rectangle (render px).
// Output: oCol, premultiplied, for blending with (1, 1 - source alpha).

uniform sampler2D uMask;
uniform vec4 uRect;
uniform vec4 uFill;

in vec2 vP;

out vec4 oCol;

void main() {
  // Pixel centres lie at half px: the floor is the pixel, exact at any size.
  float cov = texelFetch(uMask, ivec2(floor(vP - uRect.xy)), 0).r;
  oCol = vec4(uFill.rgb * uFill.a, uFill.a) * cov;
}
