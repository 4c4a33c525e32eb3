/*
 * Narrows the choice in stages: an explicit request ends the search at once, otherwise the first
 * current setup found fixes the host folder, and its content or the stamps of the presets beside
 * it decide. A stamp of 0 counts as a missing file throughout. The cache spares only the reading
 * and parsing; stamps are taken anew, so a newer preset is noticed while the current setup stays
 * unchanged.
 */
#include "slices/discovery.h"

#include "slices/screen_setup.h"

namespace {

constexpr const char* kCurrentSetupName = "AdvancedOutput.xml";
constexpr const char* kPreferenceFolders[] = {"Preferences", "preferences"};
constexpr const char* kPresetExtension = ".xml";
// Largest setup file read (bytes): the same limit as the slice source's.
constexpr size_t kMaxSetupBytes = 48u * 1024u * 1024u;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string joinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  std::string path;
  path.reserve(base.size() + 1 + name.size());
  path = base;
  if (!isSeparator(base.back())) path.push_back(kPathSeparator);
  path += name;
  return path;
}

std::pair<std::string, int64_t> resolveSliceFile(const std::string& requestedPath,
                                                 PreferencesCache& cache,
                                                 const std::optional<std::string>& documents,
                                                 const std::atomic<bool>* cancel) {
  if (!requestedPath.empty()) return {requestedPath, fileStamp(requestedPath)};

  const std::string docs = documents ? *documents : documentsFolder();
  std::string base, pref;
  int64_t prefStamp = 0;
  for (const char* host : kHostFolders) {
    base = joinPath(docs, host);
    for (const char* folder : kPreferenceFolders) {
      pref = joinPath(joinPath(base, folder), kCurrentSetupName);
      prefStamp = fileStamp(pref);
      if (prefStamp != 0) break;
    }
    // Leaving here keeps base at the host folder that matched, which the presets path is built
    // from; an earlier host wins even over a newer file in a later one.
    if (prefStamp != 0) break;
  }
  if (prefStamp == 0) return {std::string(), 0};

  const std::string presetsDir = joinPath(joinPath(base, "Presets"), "Advanced Output");
  std::string chosen;
  if (pref == cache.prefPath && prefStamp == cache.prefStamp) {
    chosen = cache.chosenPath;
  } else {
    chosen = pref;
    std::string text;
    ScreenSetupContent content;
    if (readWholeFile(pref, text, kMaxSetupBytes, cancel) &&
        parseScreenSetup(text, content, cancel)) {
      // A stub current setup names the preset that holds the geometry. A name that could
      // leave the presets folder or name a drive is not followed.
      if (content.screenCount == 0 && !content.presetFile.empty() &&
          content.presetFile.find_first_of("/\\:") == std::string::npos) {
        const std::string candidate = joinPath(presetsDir, content.presetFile + kPresetExtension);
        if (fileStamp(candidate) != 0) chosen = candidate;
      }
      // Reached only after a successful read and parse, so a cancelled or half-written file is
      // tried again at the next scan.
      cache.prefPath = pref;
      cache.prefStamp = prefStamp;
      cache.chosenPath = chosen;
    }
  }

  std::string path = chosen;
  int64_t stamp = fileStamp(path);
  if (path == pref) {
    // The most recently written preset wins over an older current setup file.
    for (const std::string& name : listFiles(presetsDir, kPresetExtension)) {
      const std::string candidate = joinPath(presetsDir, name);
      const int64_t s = fileStamp(candidate);
      // A tie keeps the earlier choice: with the current setup at 500 and presets at 500 and 700,
      // only the last replaces it.
      if (s > stamp) {
        path = candidate;
        stamp = s;
      }
    }
  }
  return {path, stamp};
}
