#pragma once

// The GLSL files of src/gpu/shaders, embedded at build time. Returns the text of the file
// with that name ("prelude.glsl", "line.frag", ...), or null when there is none.
const char* shaderSource(const char* name);
