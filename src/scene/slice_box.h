// One box per loop of the slice layout: the quad that the fill pass covers.
#pragma once

struct SliceBox {
  float centreX = 0.0f;  // output px
  float centreY = 0.0f;
  float axisX = 1.0f;  // unit vector along the box's first side
  float axisY = 0.0f;
  float halfWidth = 0.0f;   // px along the axis
  float halfHeight = 0.0f;  // px across it
};
