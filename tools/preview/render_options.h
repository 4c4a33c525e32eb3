// The command line of `marovesque render` and the translation of "Parameter Name=value"
// settings into host parameter writes. Kept apart from the command so that the parsing can
// be tested against the module's real parameter list without rendering anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/host.h"

namespace preview {

// Where the slices come from. Without a slice option the built-in demo stage is drawn.
enum class SliceChoice { kDemo, kFile, kDocuments, kGrid, kFullFrame };

struct RenderOptions {
  SliceChoice slices = SliceChoice::kDemo;
  std::string file;       // --file: a screen setup file, handed over as "Preset File"
  std::string documents;  // --documents: stands in for the user's Documents folder
  int gridColumns = 4;    // --grid CxR
  int gridRows = 2;
  std::string look;                   // --look: element name of "Look"; empty keeps it
  std::vector<std::string> settings;  // --set, in command-line order
  int width = 1920;                   // output px
  int height = 1080;
  std::string input = "checker";  // pattern name or PNG file
  int frames = 1;
  bool framesGiven = false;
  double fps = 60.0;  // frames per second of real time (the plug-in runs its own clock)
  double bpm = 0.0;   // 0: no beat information sent
  std::string out;    // PNG path; empty: frame.png, or none when only a GIF or a bench is asked
  std::string gif;    // animated GIF path; empty: none
  bool bench = false;
  std::string module;  // empty: the module built beside the tool
};

// Parses the arguments after "render". False with a one-line reason on a bad command line.
// Frame counts: --gif without --frames renders two seconds, --bench without it 30 frames.
bool parseRenderOptions(int argc, char** argv, RenderOptions* options, std::string* error);

// "WxH" with both sides 1..16384 px.
bool parseSize(const std::string& text, int* width, int* height);

// "#RRGGBB" (opaque) or "#RRGGBBAA", hex digits of either case; rgba gets 0..1 per channel.
bool parseColour(const std::string& text, float rgba[4]);

// One host parameter write (code 8): a float in real units, or a text.
struct ParamWrite {
  std::uint32_t index = 0;
  bool isText = false;
  float value = 0.0f;
  std::string text;
  bool operator==(const ParamWrite& o) const {
    return index == o.index && isText == o.isText && value == o.value && text == o.text;
  }
};

// Translates one "Parameter Name=value" setting (names match without regard to case):
// numbers in real units; options by element name or element index; toggles as on/off,
// true/false, yes/no or a number; texts without surrounding blanks; a colour (the name of its hue
// parameter) as #RRGGBB or #RRGGBBAA, which writes hue, saturation, brightness and alpha
// (#RRGGBB is opaque). False with a reason when the setting cannot be sent. A number outside
// the parameter's range is sent anyway (the plug-in clamps where it must), with a note.
bool resolveSetting(const std::vector<hostlib::ParamInfo>& params, const std::string& setting,
                    std::vector<ParamWrite>* writes, std::string* error,
                    std::string* note = nullptr);

// The host parameter named `name` (without regard to case), or null.
const hostlib::ParamInfo* findParam(const std::vector<hostlib::ParamInfo>& params,
                                    const std::string& name);

// An option's value from an element name (without regard to case) or an element index.
bool optionValue(const hostlib::ParamInfo& param, const std::string& text, float* value);

}  // namespace preview
