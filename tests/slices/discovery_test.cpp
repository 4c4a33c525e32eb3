// Which file the slices come from, over a temporary Documents tree, and the file helpers.
#include "slices/discovery.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "temp_tree.h"

namespace {

using testing_files::readFile;
using testing_files::setStamp;
using testing_files::TempDir;
using testing_files::writeFile;

const std::string kFull = readFile(MAROVESQUE_FIXTURES "/setups/two_screens.xml");
const std::string kStub = readFile(MAROVESQUE_FIXTURES "/setups/preferences_stub.xml");

std::string stubNaming(const std::string& preset) {
  std::string s = kStub;
  s.replace(s.find("Stage Two"), 9, preset);
  return s;
}

// One host folder inside a Documents tree.
struct HostTree {
  std::string pref, presets;
  HostTree(const TempDir& docs, const std::string& host,
           const std::string& prefFolder = "Preferences")
      : pref(docs / (host + "/" + prefFolder + "/AdvancedOutput.xml")),
        presets(docs / (host + "/Presets/Advanced Output")) {}
  std::string preset(const std::string& name) const { return joinPath(presets, name); }
};

using Result = std::pair<std::string, int64_t>;

TEST(Discovery, TakesARequestedPathAsItIs) {
  TempDir docs;
  PreferencesCache cache;
  const std::string missing = docs / "nothing here.txt";
  EXPECT_EQ(resolveSliceFile(missing, cache, docs.str()), Result(missing, 0));
  writeFile(HostTree(docs, "Resolume Arena").pref, kFull);  // not searched
  const std::string given = docs / "mine.anything";
  writeFile(given, kFull);
  EXPECT_EQ(resolveSliceFile(given, cache, docs.str()), Result(given, fileStamp(given)));
  EXPECT_TRUE(cache.prefPath.empty());
}

TEST(Discovery, SearchesTheHostFoldersInOrder) {
  TempDir docs;
  PreferencesCache cache;
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()), Result("", 0));

  const HostTree avenue(docs, "Resolume Avenue");
  writeFile(avenue.pref, kFull);
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, avenue.pref);

  const HostTree arena7(docs, "Resolume Arena 7", "preferences");  // lower-case folder
  writeFile(arena7.pref, kFull);
#ifdef _WIN32
  // Names are case-insensitive on Windows: the first spelling tried already finds the file.
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, HostTree(docs, "Resolume Arena 7").pref);
#else
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, arena7.pref);
#endif

  const HostTree arena(docs, "Resolume Arena");
  writeFile(arena.pref, kFull);
  const Result r = resolveSliceFile("", cache, docs.str());
  EXPECT_EQ(r, Result(arena.pref, fileStamp(arena.pref)));
  EXPECT_NE(r.second, 0);
}

TEST(Discovery, FollowsAStubToItsPreset) {
  TempDir docs;
  const HostTree host(docs, "Resolume Arena");
  writeFile(host.pref, stubNaming("Stage Two"));
  writeFile(host.preset("Stage Two.xml"), kFull);
  writeFile(host.preset("Older.xml"), kFull);
  setStamp(host.preset("Older.xml"), 10);
  setStamp(host.preset("Stage Two.xml"), 20);
  setStamp(host.pref, 30);
  PreferencesCache cache;
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()),
            Result(host.preset("Stage Two.xml"), fileStamp(host.preset("Stage Two.xml"))));
  EXPECT_EQ(cache.prefPath, host.pref);
  EXPECT_EQ(cache.chosenPath, host.preset("Stage Two.xml"));

  // The named preset is deleted while the stub keeps its stamp: the cached choice stands.
  std::filesystem::remove(host.preset("Stage Two.xml"));
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()), Result(host.preset("Stage Two.xml"), 0));

  // Once the stub changes, the missing preset makes the stub itself the candidate, and the
  // newest preset that is newer than it wins.
  setStamp(host.pref, 5);
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, host.preset("Older.xml"));
}

TEST(Discovery, IgnoresPresetNamesThatLeaveTheFolder) {
  for (const std::string name : {"..\\Stage Two", "C:Stage Two", "sub/Stage Two"}) {
    TempDir docs;
    const HostTree host(docs, "Resolume Arena");
    writeFile(host.pref, stubNaming(name));
    writeFile(host.preset("Stage Two.xml"), kFull);
    setStamp(host.preset("Stage Two.xml"), 1);
    setStamp(host.pref, 2);
    PreferencesCache cache;
    EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, host.pref) << name;
  }
}

TEST(Discovery, TheNewestPresetWinsOverTheCurrentSetup) {
  TempDir docs;
  const HostTree host(docs, "Resolume Arena");
  writeFile(host.pref, kFull);
  writeFile(host.preset("a.xml"), kFull);
  writeFile(host.preset("B.XML"), kFull);                          // capitals count
  writeFile(host.preset("c.txt"), kFull);                          // other extensions do not
  std::filesystem::create_directories(host.preset("Folder.xml"));  // nor do folders
  setStamp(host.pref, 10);
  setStamp(host.preset("a.xml"), 5);
  setStamp(host.preset("B.XML"), 20);
  setStamp(host.preset("c.txt"), 40);
  // Windows' C runtime cannot set a folder's time; the folder, made just now, is newer than
  // every stamp above anyway.
  std::error_code ignored;
  std::filesystem::last_write_time(std::filesystem::u8path(host.preset("Folder.xml")),
                                   std::filesystem::last_write_time(host.preset("c.txt")), ignored);
  PreferencesCache cache;
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()),
            Result(host.preset("B.XML"), fileStamp(host.preset("B.XML"))));

  setStamp(host.pref, 30);  // the current setup is newer again
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, host.pref);
}

TEST(Discovery, ParsesAnUnchangedCurrentSetupOnce) {
  TempDir docs;
  const HostTree host(docs, "Resolume Arena");
  writeFile(host.preset("One.xml"), kFull);
  writeFile(host.preset("Two.xml"), kFull);
  setStamp(host.preset("One.xml"), 1);
  setStamp(host.preset("Two.xml"), 1);
  writeFile(host.pref, stubNaming("One"));
  setStamp(host.pref, 10);
  PreferencesCache cache;
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, host.preset("One.xml"));

  // New content under the same stamp is not read again ...
  writeFile(host.pref, stubNaming("Two"));
  setStamp(host.pref, 10);
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, host.preset("One.xml"));
  // ... until the stamp changes.
  setStamp(host.pref, 11);
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, host.preset("Two.xml"));

  // A current setup that does not parse is chosen but not cached, so it is read again.
  writeFile(host.pref, "<broken");
  setStamp(host.pref, 12);
  EXPECT_EQ(resolveSliceFile("", cache, docs.str()).first, host.pref);
  EXPECT_EQ(cache.prefStamp, fileStamp(host.pref) - 10000000);  // still the 11 s stamp
}

TEST(Files, StampsUseTheFiletimeEncoding) {
  TempDir dir;
  const std::string a = dir / "a.xml", b = dir / "b.xml";
  writeFile(a, "x");
  writeFile(b, "x");
  // 100-ns units since 1601: now, give or take a day of clock differences.
  const int64_t now = (static_cast<int64_t>(std::time(nullptr)) + 11644473600LL) * 10000000LL;
  EXPECT_NEAR(static_cast<double>(fileStamp(a)), static_cast<double>(now), 864e9);
  setStamp(a, 100);
  setStamp(b, 101);
  EXPECT_EQ(fileStamp(b) - fileStamp(a), 10000000);
  EXPECT_EQ(fileStamp(dir / "missing"), 0);
  EXPECT_EQ(fileStamp(""), 0);
}

TEST(Files, ReadsWholeFilesUpToTheLimit) {
  TempDir dir;
  const std::string path = dir / "big.xml";
  const size_t limit = 48u * 1024u * 1024u;
  writeFile(path, "");
  std::filesystem::resize_file(path, limit);  // sparse: cheap to make
  std::string out = "old";
  EXPECT_TRUE(readWholeFile(path, out, limit));
  EXPECT_EQ(out.size(), limit);
  std::filesystem::resize_file(path, limit + 1);
  EXPECT_FALSE(readWholeFile(path, out, limit));
  EXPECT_FALSE(readWholeFile(dir / "missing", out, limit));
  EXPECT_TRUE(out.empty());

  // Chunk boundaries: a content of one chunk plus a byte arrives whole.
  std::string content(kReadChunk + 1, 'x');
  content.back() = 'y';
  writeFile(path, content);
  EXPECT_TRUE(readWholeFile(path, out, limit));
  EXPECT_EQ(out, content);
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(readWholeFile(path, out, limit, &cancel));

#ifndef _WIN32
  // A read that fails is no end of file: a folder opens on POSIX, and its read fails.
  EXPECT_FALSE(readWholeFile(dir.str(), out, limit));
#endif
}

TEST(Files, StateGivesStampAndSizeTogether) {
  TempDir dir;
  const std::string a = dir / "a.xml";
  writeFile(a, "12345");
  setStamp(a, 100);
  const FileState s = fileState(a);
  EXPECT_EQ(s.stamp, fileStamp(a));
  EXPECT_EQ(s.size, 5);
  writeFile(a, "1234567");
  setStamp(a, 100);
  EXPECT_NE(fileState(a), s);  // same stamp, new size
  EXPECT_EQ(fileState(dir / "missing"), FileState{});
}

TEST(Files, ListsPlainFilesByExtension) {
  TempDir dir;
  writeFile(dir / "a.xml", "");
  writeFile(dir / "b.XmL", "");
  writeFile(dir / "c.xml.bak", "");
  writeFile(dir / "\xC3\xA4.xml", "");
  std::filesystem::create_directories(std::filesystem::u8path(dir / "d.xml"));
  std::vector<std::string> names = listFiles(dir.str(), ".XML");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.XmL", "\xC3\xA4.xml"}));
  EXPECT_EQ(listFiles(dir.str(), "").size(), 4u);
  EXPECT_TRUE(listFiles(dir / "missing", "").empty());
}

TEST(Files, ConvertsBetweenUtf8AndUtf16) {
  const std::string text =
      "Decke Fl\xC3\xA4"
      "che \xE2\x82\xAC \xF0\x9F\x98\x80";
  const std::u16string wide = toWide(text);
  EXPECT_EQ(wide, u"Decke Fl\u00E4che \u20AC \U0001F600");
  EXPECT_EQ(toUtf8(wide), text);
  EXPECT_EQ(toWide(""), u"");
  EXPECT_EQ(toUtf8(u""), "");
  EXPECT_EQ(toWide("a\xFF"
                   "b"),
            u"a\uFFFDb");  // replaced, not rejected
}

TEST(JoinPath, AddsTheSeparatorOnlyWhenMissing) {
  const char sep = kPathSeparator;
  EXPECT_EQ(joinPath("", "name"), "name");
  EXPECT_EQ(joinPath("dir\\", "name"), "dir\\name");
  EXPECT_EQ(joinPath("dir/", "name"), "dir/name");
  EXPECT_EQ(joinPath("dir", "name"), std::string("dir") + sep + "name");
}

}  // namespace
