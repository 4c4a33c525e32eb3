// The line style of one frame, read from the effect's parameter store and its phases: the
// one place where parameter values become what the line program draws with.
#pragma once

#include "host/fx_plugin.h"
#include "host/phases.h"
#include "render/line_style.h"
#include "scene/scene_request.h"

// The colour of a colour row, from the hue, saturation, brightness and alpha in the store.
Rgba colourOf(const fx::FxPlugin& store, int row);

// request: this frame's scene request (dash period, reaches).
LineStyle buildLineStyle(const fx::FxPlugin& store, const Phases& phases,
                         const SceneRequest& request);

// The fill's colour with its effective opacity ("Fill Color" alpha x "Fill Opacity" x
// "FX Opacity") in a.
Rgba fillColourOf(const fx::FxPlugin& store);
