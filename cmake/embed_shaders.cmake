# Writes one C++ source that holds every shader file as a string, looked up by file name.
# Called with -DOUT=<file.cpp> -DSOURCES=<list of shader files>.
set(body "// Generated from src/gpu/shaders: do not edit.\n#include \"gpu/shader_sources.h\"\n#include <cstring>\n\nnamespace {\nstruct Entry { const char* name; const char* text; };\nconst Entry kShaders[] = {\n")
foreach(src ${SOURCES})
  get_filename_component(name ${src} NAME)
  file(READ ${src} text)
  # Raw string literal with a delimiter no shader uses.
  string(APPEND body "  {\"${name}\", R\"mvsq(${text})mvsq\"},\n")
endforeach()
string(APPEND body "};\n}  // namespace\n\nconst char* shaderSource(const char* name) {\n  for (const Entry& e : kShaders)\n    if (std::strcmp(e.name, name) == 0) return e.text;\n  return nullptr;\n}\n")
file(WRITE ${OUT}.tmp "${body}")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
