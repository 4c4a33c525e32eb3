// The scene request of one frame, read from the effect's parameter store. Building it also
// drives the process's slice source: its watcher is started, it gets the "Preset File" text
// and the presses of "Reload Slices".
#pragma once

#include "host/fx_plugin.h"
#include "scene/scene_request.h"

class SliceSource;

// The slice fields (the "Slices" group's rows) and the output size of the frame; every other
// field keeps its initial value. Presses of "Reload Slices" are consumed here.
SceneRequest buildSceneRequest(fx::FxPlugin& store, const fx::FrameInfo& frame,
                               SliceSource& source);

// Joining, corner radius, dash period and fit, and the reaches, from the line, dash, shape and
// glow rows of the effect's table.
void applyStyleFields(const fx::FxPlugin& store, SceneRequest& request);
