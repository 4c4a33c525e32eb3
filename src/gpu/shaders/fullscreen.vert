#version 410 core
// One triangle that covers the viewport, drawn with glDrawArrays(GL_TRIANGLES, 0, 3) and an
// empty vertex array: vertices (0,0), (2,0), (0,2) in uv, so uv runs 0..1 across the viewport.
out vec2 vUV;

void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUV = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
