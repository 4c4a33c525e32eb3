// The input picture scaled by an opacity. uMaxUV is the used part of a texture padded to
// its hardware size; all four channels scale, so the result stays premultiplied.
uniform sampler2D uTex;
uniform vec2 uMaxUV;
uniform float uOp;
in vec2 vUV;
out vec4 oCol;

void main() { oCol = texture(uTex, vUV * uMaxUV) * uOp; }
