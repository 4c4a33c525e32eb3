// The scene request the plug-in builds from its parameter rows, made from plain row values
// (real units, indexed by the parameter table's rows), so that the tool's commands build the
// same CPU scene as the plug-in does at a geometry build.
#pragma once

#include <string>
#include <vector>

#include "scene/scene_request.h"

namespace preview {

// rowValues has one value per row of the parameter table; view size in output px.
SceneRequest sceneRequestOf(const std::vector<float>& rowValues, const std::string& nameFilter,
                            int viewWidth, int viewHeight);

}  // namespace preview
