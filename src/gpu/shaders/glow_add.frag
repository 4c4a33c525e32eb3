// The background with the glow in one draw: the input picture scaled by an opacity (none
// without an input) plus the glow drawn at a lower resolution, read back with linear
// filtering. The glow is light only: alpha 0, so the result stays premultiplied and, with the
// blend (1, 1 - source alpha), it adds to what lies under it.
uniform sampler2D uTex;
uniform sampler2D uGlowTex;
uniform vec2 uMaxUV;
uniform float uOp;  // opacity of the input; 0 without one
in vec2 vUV;        // 0..1 across the viewport, which the glow target spans as well
out vec4 oCol;

void main() {
  vec4 base = uOp > 0.0 ? texture(uTex, vUV * uMaxUV) * uOp : vec4(0.0);
  oCol = base + vec4(texture(uGlowTex, vUV).rgb, 0.0);
}
