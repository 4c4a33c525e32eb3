// Discovery over the real Windows calls: the Documents folder the shell reports
// (SHGetKnownFolderPath), the three host folders in it, stub preferences that name presets
// with non-ASCII names, the "USERPROFILE" fall-back when the shell has no Documents folder,
// and the plug-in module drawing the setup it finds there. These tests write into the user's
// Documents folder and move it away for a moment, so they run only in a throwaway profile
// (scripts/test_wine.sh makes a fresh Wine prefix and sets MAROVESQUE_THROWAWAY_PROFILE).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/gl_host.h"
#include "hostlib/host.h"
#include "slices/discovery.h"
#include "slices/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_files::readFile;
using testing_files::setStamp;
using testing_files::writeFile;

const char* const kHosts[] = {"Resolume Arena", "Resolume Arena 7", "Resolume Avenue"};
const std::string kFull = readFile(MAROVESQUE_FIXTURES "/setups/two_screens.xml");
const std::string kStub = readFile(MAROVESQUE_FIXTURES "/setups/preferences_stub.xml");
// "Bühne ä" in UTF-8: a preset name outside ASCII, as a German user writes it.
const std::string kUmlautName = "B\xC3\xBChne \xC3\xA4";

std::string stubNaming(const std::string& preset) {
  std::string s = kStub;
  s.replace(s.find("Stage Two"), 9, preset);
  return s;
}

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Sets (or with an empty value, removes) a variable of the Windows process environment, which
// GetEnvironmentVariableW reads. Wide: the value is UTF-8, not the ANSI code page.
void setEnvironment(const std::string& name, const std::string& value) {
  _wputenv_s(reinterpret_cast<const wchar_t*>(toWide(name).c_str()),
             reinterpret_cast<const wchar_t*>(toWide(value).c_str()));
}

class RealDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    if (environment("MAROVESQUE_THROWAWAY_PROFILE") != "1")
      GTEST_SKIP() << "writes into the user's Documents: only in a throwaway profile";
    profile_ = environment("USERPROFILE");
    ASSERT_FALSE(profile_.empty());
    docs_ = profile_ + "\\Documents";
    clearHostFolders();
  }
  void TearDown() override {
    if (profile_.empty()) return;
    setEnvironment("USERPROFILE", profile_);
    std::error_code ec;
    if (fs::exists(fs::u8path(docs_ + ".away"), ec)) {
      fs::remove_all(fs::u8path(docs_), ec);
      fs::rename(fs::u8path(docs_ + ".away"), fs::u8path(docs_), ec);
    }
    clearHostFolders();
  }
  void clearHostFolders() {
    std::error_code ec;
    for (const char* host : kHosts) fs::remove_all(fs::u8path(docs_ + "\\" + host), ec);
  }
  std::string pref(const std::string& host, const char* folder = "Preferences") const {
    return docs_ + "\\" + host + "\\" + folder + "\\AdvancedOutput.xml";
  }
  std::string presets(const std::string& host) const {
    return docs_ + "\\" + host + "\\Presets\\Advanced Output";
  }

  std::string profile_, docs_;
};

using Result = std::pair<std::string, int64_t>;

TEST_F(RealDocuments, TheShellsDocumentsFolderLiesInTheProfile) {
  EXPECT_EQ(documentsFolder(), docs_);
  EXPECT_TRUE(fs::is_directory(fs::u8path(documentsFolder())));
}

TEST_F(RealDocuments, EachHostFolderLeadsToAPresetWithANonAsciiName) {
  for (const char* host : kHosts) {
    clearHostFolders();
    const std::string preset = presets(host) + "\\" + kUmlautName + ".xml";
    writeFile(pref(host), stubNaming(kUmlautName));
    writeFile(preset, kFull);
    PreferencesCache cache;
    const Result r = resolveSliceFile("", cache);  // no folder given: the real Documents
    EXPECT_EQ(r.first, preset) << host;
    EXPECT_NE(r.second, 0) << host;
    EXPECT_EQ(r.second, fileStamp(preset)) << host;
    std::string content;
    EXPECT_TRUE(readWholeFile(r.first, content, 1 << 20)) << host;
    EXPECT_EQ(content, kFull) << host;
    EXPECT_EQ(listFiles(presets(host), ".xml"), std::vector<std::string>{kUmlautName + ".xml"})
        << host;
  }
}

TEST_F(RealDocuments, ArenaComesFirstAndItsNewestPresetWins) {
  for (const char* host : kHosts) writeFile(pref(host), kFull);
  setStamp(pref("Resolume Arena"), 10);
  const std::string older = presets("Resolume Arena") + "\\a.xml";
  const std::string newer = presets("Resolume Arena") + "\\\xC3\xA4.XML";  // "ä.XML"
  writeFile(older, kFull);
  writeFile(newer, kFull);
  setStamp(older, 5);
  setStamp(newer, 20);
  PreferencesCache cache;
  EXPECT_EQ(resolveSliceFile("", cache), Result(newer, fileStamp(newer)));
  // Without the Arena folder, "Resolume Arena 7" comes before "Resolume Avenue".
  fs::remove_all(fs::u8path(docs_ + "\\Resolume Arena"));
  EXPECT_EQ(resolveSliceFile("", cache).first, pref("Resolume Arena 7"));
}

TEST_F(RealDocuments, UserProfileStandsInWhenTheShellHasNoDocumentsFolder) {
  // A second profile folder, with a setup in its Documents.
  const std::string other = profile_ + "\\Temp\\profile \xC3\xA4";
  const std::string setup = other + "\\Documents\\Resolume Avenue\\Preferences\\AdvancedOutput.xml";
  writeFile(setup, kFull);
  // Without the folder the shell's answer is a failure (the folder is verified).
  fs::rename(fs::u8path(docs_), fs::u8path(docs_ + ".away"));
  setEnvironment("USERPROFILE", other);
  EXPECT_EQ(documentsFolder(), other + "\\Documents");
  PreferencesCache cache;
  EXPECT_EQ(resolveSliceFile("", cache), Result(setup, fileStamp(setup)));

  // A value that does not fit 1023 UTF-16 units, and no value at all: no Documents folder.
  setEnvironment("USERPROFILE", "C:\\" + std::string(1100, 'x'));
  EXPECT_EQ(documentsFolder(), "");
  setEnvironment("USERPROFILE", "");
  EXPECT_EQ(documentsFolder(), "");
  std::error_code ec;
  fs::remove_all(fs::u8path(other), ec);
}

// Lit pixels (the effect's lines and glow over a black input) in the lower right of a
// 192 x 108 px frame. The full-frame layout that stands in for no slices draws its dashes
// there; with two_screens.xml that part of the frame lies outside every enabled slice.
std::size_t litLowerRight(const hostlib::Image& image) {
  std::size_t n = 0;
  for (int y = 75; y < 100; ++y)
    for (int x = 120; x < 180; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      n += (p[0] > 40 || p[1] > 40 || p[2] > 40) ? 1 : 0;
    }
  return n;
}

TEST_F(RealDocuments, ThePlugInDrawsTheSetupItFindsThere) {
  hostlib::GlContext context;
  std::string error;
  ASSERT_TRUE(context.create(&error)) << error;
  // A copy of the module: its slice source starts fresh in this test.
  auto module = hostlib::Module::load(MAROVESQUE_MODULE_PATH, &error, true);
  ASSERT_TRUE(module) << error;
  ASSERT_EQ(module->initialise(), ffgl::kSuccess);
  hostlib::HostFramebuffer target;
  ASSERT_TRUE(target.create(192, 108));
  hostlib::Image black;
  ASSERT_TRUE(hostlib::makePattern("black", 192, 108, &black));
  hostlib::InputTexture input;
  ASSERT_TRUE(input.create(black));
  {
    auto instance = module->instantiate(hostlib::viewportOf(target));
    ASSERT_TRUE(instance);
    using Clock = std::chrono::steady_clock;
    // Frames until the lower right's lit pixel count passes `shows`, or `span` ends.
    auto frameUntil = [&](auto shows, std::chrono::milliseconds span) {
      for (const auto end = Clock::now() + span; Clock::now() < end;) {
        EXPECT_EQ(hostlib::processFrame(*instance, &input, target), ffgl::kSuccess);
        if (shows(litLowerRight(target.read()))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return false;
    };
    // Nothing in Documents: no slices, the full frame's lines.
    EXPECT_TRUE(frameUntil([](std::size_t lit) { return lit > 200; }, std::chrono::seconds(2)));
    // A setup appears in the real Documents folder: the watcher finds it (it scans about
    // once a second) and the slices replace the full frame.
    writeFile(pref("Resolume Arena"), kFull);
    EXPECT_TRUE(frameUntil([](std::size_t lit) { return lit == 0; }, std::chrono::seconds(6)));
    target.bind();
  }
  input.release();
  target.release();
  EXPECT_EQ(module->deinitialise(), ffgl::kSuccess);  // stops the watcher before unloading
}

}  // namespace
