#include "host/params.h"

#include "ffgl/registration.h"
#include "host/marovesque.h"
#include "slices/slice_source.h"

namespace {
using fx::ParamType;

constexpr std::int32_t t(ParamType type) { return static_cast<std::int32_t>(type); }

const char* const kLookNames =
    "Custom|Classic Triple|Neon Runway|Thin Tech|Bold Stage|Dotted Pearl|Arrow Flow|"
    "Diamond Chain|Laser Twin|Marquee|Slant Tape|Rainbow Rail|Pulse Gate|Ice Rail|Gold Frame|"
    "Police|Fire Run|Sunset|Ocean|Toxic|Purple Haze|Party Cycle|Double Track|Twin Dash";
}  // namespace

// Rows a look sets default to the look "Classic Triple" (the default of "Look"), so a fresh
// instance shows that look without applying it. Lengths in output px.
const fx::ParamDef kParamTable[kRowCount] = {
    // name, type, default, min, max, group, extra, colour default
    {"Slices", t(ParamType::Option), 0, 0, 0, "Slices", "Advanced Output|Grid|Full Frame", 0},
    {"Screen", t(ParamType::Option), 0, 0, 0, "Slices", "All|1|2|3|4|5|6|7|8|9|10|11|12", 0},
    {"Slice From", t(ParamType::Int), 0, 0, 512, "Slices", nullptr, 0},
    {"Slice To", t(ParamType::Int), 0, 0, 512, "Slices", nullptr, 0},
    {"Name Filter", t(ParamType::Text), 0, 0, 0, "Slices", "", 0},
    {"Grid Columns", t(ParamType::Int), 4, 1, 64, "Slices", nullptr, 0},
    {"Grid Rows", t(ParamType::Int), 2, 1, 64, "Slices", nullptr, 0},
    {"Grid Gap", t(ParamType::Float), 0, 0, 200, "Slices", nullptr, 0},
    {"Preset File", t(ParamType::File), 0, 0, 0, "Slices", "xml", 0},
    {"Reload Slices", t(ParamType::Event), 0, 0, 1, "Slices", nullptr, 0},
    {"Look", t(ParamType::Option), 1, 0, 0, "Look", kLookNames, 0},
    {"Outer Thickness", t(ParamType::Float), 6, 0, 80, "Lines", nullptr, 0},
    {"Outer Distance", t(ParamType::Float), 0, 0, 300, "Lines", nullptr, 0},
    {"Middle Thickness", t(ParamType::Float), 9, 0, 80, "Lines", nullptr, 0},
    {"Middle Distance", t(ParamType::Float), 14, 0, 300, "Lines", nullptr, 0},
    {"Inner Thickness", t(ParamType::Float), 5, 0, 80, "Lines", nullptr, 0},
    {"Inner Distance", t(ParamType::Float), 34, 0, 300, "Lines", nullptr, 0},
    {"Dashed Line", t(ParamType::Option), 0, 0, 0, "Dashes",
     "Middle|Outer|Inner|All|None|Outer + Inner", 0},
    {"Dash Length", t(ParamType::Float), 30, 2, 400, "Dashes", nullptr, 0},
    {"Dash Gap", t(ParamType::Float), 20, 0, 400, "Dashes", nullptr, 0},
    {"Dash Speed", t(ParamType::Float), 85, -400, 400, "Dashes", nullptr, 0},
    {"Dash Shape", t(ParamType::Option), 0, 0, 0, "Dashes",
     "Rect|Round|Dot|Arrow|Diamond|Slant|Double", 0},
    {"Dash Fit", t(ParamType::Option), 0, 0, 0, "Dashes", "Per Side|Whole Loop|Off", 0},
    {"BPM Sync", t(ParamType::Option), 0, 0, 0, "Dashes",
     "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat", 0},
    {"Outer Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0xFF00E6},
    {"Middle Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0xFFD400},
    {"Inner Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0xFF00E6},
    {"Fill Color", t(ParamType::Color), 0, 0, 1, "Colors", nullptr, 0x1030FF},
    {"Fill Opacity", t(ParamType::Float), 0, 0, 1, "Colors", nullptr, 0},
    {"Join Borders", t(ParamType::Toggle), 0, 0, 1, "Shape", nullptr, 0},
    {"Corner Join", t(ParamType::Option), 0, 0, 0, "Shape", "Miter|Round", 0},
    {"Corner Radius", t(ParamType::Float), 0, 0, 300, "Shape", nullptr, 0},
    {"Color FX", t(ParamType::Option), 0, 0, 0, "FX",
     "None|Rainbow Flow|Gradient|Pulse|Alternate|Strobe|Dash Colors", 0},
    {"Color FX Speed", t(ParamType::Float), 1, 0, 8, "FX", nullptr, 0},
    {"Chase Light", t(ParamType::Toggle), 0, 0, 1, "FX", nullptr, 0},
    {"Chase Speed", t(ParamType::Float), 0.5f, -4, 4, "FX", nullptr, 0},
    {"Chase Width", t(ParamType::Float), 0.12f, 0.01f, 1, "FX", nullptr, 0},
    {"Glow", t(ParamType::Float), 0.6f, 0, 3, "Output", nullptr, 0},
    {"Glow Size", t(ParamType::Float), 10, 0, 80, "Output", nullptr, 0},
    {"Brightness", t(ParamType::Float), 1, 0, 3, "Output", nullptr, 0},
    {"FX Opacity", t(ParamType::Float), 1, 0, 1, "Output", nullptr, 0},
    {"Frame Only", t(ParamType::Toggle), 0, 0, 1, "Output", nullptr, 0},
    {"Source Mix", t(ParamType::Float), 1, 0, 1, "Output", nullptr, 0},
};

const fx::PluginDesc kPluginDesc = {kParamTable, kRowCount};

namespace {

ffgl::FFResult createMarovesque(ffgl::Plugin** out) {
  *out = new Marovesque();
  return ffgl::kSuccess;
}

// Host de-initialisation: the module may be unloaded next.
void unloadModule() {
  // No thread of ours may outlive the module's code. A later initialise starts it again.
  SliceSource::instance().stop();
}

ffgl::Registration makeRegistration() {
  ffgl::Registration r;
  r.uniqueId = "q7mZ";
  r.name = "Zorva Marovesque";  // exactly the 16 bytes of the name field, no NUL
  r.apiMajorVersion = 2;
  r.apiMinorVersion = 1;
  r.pluginType = ffgl::kEffect;
  r.pluginMajorVersion = 1;
  r.pluginMinorVersion = 0;
  r.description =
      "Three lines following every Advanced Output slice: outer, moving dashed middle, inner. "
      "https://zorva.example/marovesque";
  r.about = "Zorva Visuals, https://zorva.example";
  r.createInstance = createMarovesque;
  r.unload = unloadModule;
  return r;
}

// Registered while the module loads, before the host can call plugMain.
const bool kRegistered = ffgl::registerPlugin(makeRegistration());

}  // namespace
