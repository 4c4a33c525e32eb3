// `marovesque slices`: discovery over a Documents tree of our own, the JSON it prints, and the
// exit codes when there is nothing usable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "temp_tree.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace {

using testing_files::readFile;
using testing_files::setStamp;
using testing_files::TempDir;
using testing_files::writeFile;

// Runs the tool and returns its standard output; `status` receives the exit status.
std::string runTool(const std::string& arguments, int* status) {
  std::string command = std::string("\"") + MAROVESQUE_TOOL_PATH + "\" slices " + arguments;
#ifdef _WIN32
  // cmd.exe /c drops the first and last quote of a command that starts with one.
  command = "\"" + command + "\"";
#endif
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::string();
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  *status = pclose(pipe);
  return out;
}

// A path as JSON writes it (Windows paths hold backslashes).
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(SlicesTool, PrintsWhatDiscoveryFinds) {
  TempDir docs;
  const std::string pref = docs / "Resolume Arena/Preferences/AdvancedOutput.xml";
  const std::string preset = docs / "Resolume Arena/Presets/Advanced Output/Stage Two.xml";
  writeFile(pref, readFile(MAROVESQUE_FIXTURES "/setups/preferences_stub.xml"));
  writeFile(preset, readFile(MAROVESQUE_FIXTURES "/setups/two_screens.xml"));
  setStamp(preset, 1);
  setStamp(pref, 2);

  int status = -1;
  const std::string json = runTool("--documents \"" + docs.str() + "\" --json", &status);
  EXPECT_EQ(status, 0);
  for (const std::string& expected :
       {"\"file\": " + jsonString(preset), std::string("\"compWidth\": 1920"),
        std::string("\"compHeight\": 1080"), std::string("\"screenCount\": 2"),
        std::string("\"presetFile\": \"\""),
        std::string("{\"name\": \"Left Wall\", \"screen\": 1, \"enabled\": true, \"isRect\": "
                    "true, \"points\": [[0, 0], [960, 0], [960, 1080], [0, 1080]]}"),
        std::string("{\"name\": \"Roof & Gable\", \"screen\": 1, \"enabled\": false, "
                    "\"isRect\": false, \"points\": [[1000, 500], [1200, 100], [1400, 500]]}"),
        std::string("\"stamp\": ")})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << "\nin\n" << json;

  // The "Preset File" stand-in takes precedence; the text form lists the slices.
  const std::string text = runTool("--file \"" + pref + "\" --points", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("preset file:  Stage Two"), std::string::npos) << text;
  EXPECT_NE(text.find("slices:       0"), std::string::npos) << text;
}

TEST(SlicesTool, FailsWhenNothingIsUsable) {
  TempDir docs;
  int status = 0;
  runTool("--documents \"" + docs.str() + "\"", &status);
  EXPECT_NE(status, 0) << "no host folder";
  runTool("--file \"" + (docs / "missing.xml") + "\"", &status);
  EXPECT_NE(status, 0) << "missing file";
  writeFile(docs / "broken.xml", "<XmlState>no screen setup here</XmlState>");
  runTool("--file \"" + (docs / "broken.xml") + "\" --json", &status);
  EXPECT_NE(status, 0) << "no screen setup";
}

}  // namespace
