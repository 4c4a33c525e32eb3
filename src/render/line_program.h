// The line program and its specialised variants: which of the line shader's paths one
// frame's draw can reach, the #defines that leave the rest out, and the program build.
// llvmpipe runs every instruction of a program for every fragment, taken or not, so the line
// pass draws with a program built for the frame's switches when it can.
#pragma once

#include <string>

#include "gpu/shader_program.h"
#include "render/line_style.h"

// The switches of a specialised line program.
struct LineVariant {
  bool grid = true;     // some unit has a grid
  bool arcs = true;     // some primitive is a corner arc
  int neighbours = -1;  // 0..4: no neighbour list is longer (compared without a loop); -1: any
  int drawn = 7;        // bit i: line i (outer, middle, inner) is thicker than 0.01 px
  int dashed = 0;       // bit i: line i is dashed
  int dashShape = -1;   // "Dash Shape" element; -1 when no line is dashed
  int colorFx = 0;      // "Color FX" element
  bool chase = false;   // chase light on
  bool glow = false;    // true: the glow part of the frame; false: the lines part

  int key() const;  // one number per switch set
  // The #define lines that go in front of the line program's fragment body and after the
  // version line of its vertex stage.
  std::string defines() const;
};

// What the scene lets a specialised line program leave out.
struct LineSceneTraits {
  bool anyGrid = true;     // some unit has a grid
  bool anyArc = true;      // some primitive is a corner arc
  int maxNeighbours = 32;  // the longest neighbour list of any primitive
};

class SceneBuilder;
// The traits of the scene the builder holds.
LineSceneTraits sceneTraitsOf(const SceneBuilder& scene);

// The variant that draws exactly what the general line program draws with this style (and the
// part it names) over a scene with these traits. False when a value lies outside every variant's
// range (a shape or effect number the lists do not have, a glow amount that is not a number): the
// general program draws then.
bool chooseLineVariant(const LineStyle& style, const LineSceneTraits& scene, LineVariant* variant);

// The two stages of the line program: the general one (variant null) or a specialised one.
// The style layout's #defines (and a variant's switches) go after the vertex stage's version
// line and in front of the fragment body, which the program builder completes with its
// version line and prelude.
struct LineProgramSources {
  std::string vertex;
  std::string fragmentBody;
};
LineProgramSources lineProgramSources(const LineVariant* variant);

// Builds the line program from those sources. False when the driver refuses it.
bool buildLineProgram(fx::ShaderProgram& program, const LineVariant* variant);
