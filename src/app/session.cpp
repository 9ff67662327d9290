/*
 * Keeps the session's cabinet folder and answers how much user interface a run shows. The folder
 * is made on demand under the temporary directory, named by the session's guid. The UI level is
 * worked out from one shared setting at each call, so a change to that setting affects the helpers
 * and SelectByUILevel at once.
 */
#include "app/session.h"

#include "app/singletons.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

InstallerSession::InstallerSession() : guid(NewGuidString()) {}

std::wstring InstallerSession::GetCabPath(bool no_create) {
  // Gives the path as last stored: empty before the first creation, and possibly naming a folder
  // deleted since.
  if (no_create) return temp_cab_path;
  // A clean-up deletes the folder while the session goes on; a later configuration
  // (its license, #CABPATH, its cabinets) then needs it again, under the same name.
  if (temp_cab_path.empty() || !DirectoryExists(temp_cab_path)) {
    std::wstring path = CombinePath(GetTemporaryDirectory(), guid);
    // Stored only after creation succeeds, so an exception here leaves temp_cab_path unchanged.
    created_paths.AddDirectory(CreateDirectories(path));
    temp_cab_path = path;
  }
  return temp_cab_path;
}

InstallUILevel InstallUILevelSetting::GetUILevel() const {
  if (command_line_level != InstallUILevelNotSet) return command_line_level;
  if (configuration_level != InstallUILevelNotSet) return configuration_level;
  return InstallUILevelFull;
}

InstallUILevel GetUILevel() { return UILevelSetting().GetUILevel(); }

bool IsBasicOrSilent() {
  InstallUILevel level = GetUILevel();
  return level == InstallUILevelBasic || level == InstallUILevelSilent;
}

bool IsNotSilent() { return GetUILevel() != InstallUILevelSilent; }

InstallUILevel UILevelFromName(const std::wstring& name) {
  if (name == L"full") return InstallUILevelFull;
  if (name == L"basic") return InstallUILevelBasic;
  if (name == L"silent") return InstallUILevelSilent;
  // Matching is case-sensitive: "Silent" ends here too, and as a setting it lets the next source
  // in GetUILevel decide.
  return InstallUILevelNotSet;
}

std::wstring UILevelName(int level) {
  switch (level) {
    case InstallUILevelNotSet: return std::wstring();
    case InstallUILevelFull: return L"full";
    case InstallUILevelBasic: return L"basic";
    case InstallUILevelSilent: return L"silent";
    default: ThrowError({"Unsupported UI level: ", NumberText(level)});
  }
}

std::wstring SequenceName(int sequence) {
  switch (sequence) {
    case SequenceInstall: return L"install";
    case SequenceUninstall: return L"uninstall";
    default: ThrowError({"Unsupported install sequence: ", NumberText(sequence), "."});
  }
}

// An empty text counts as not given. At the basic level, with full "A", silent "B" and basic
// empty, the result is "B"; at the full level the other two are ignored even when full is empty.
std::wstring SelectByUILevel(const std::wstring& full, const std::wstring& silent, const std::wstring& basic) {
  switch (GetUILevel()) {
    case InstallUILevelBasic:
      if (!basic.empty()) return basic;
      if (!silent.empty()) return silent;
      return full;
    case InstallUILevelSilent:
      if (!silent.empty()) return silent;
      if (!basic.empty()) return basic;
      return full;
    default:
      return full;
  }
}
