/*
 * Decides which UI level is in force and answers the questions that depend on it. The free
 * functions read the level from the singleton at each call, so a level set later takes effect at
 * once, and they throw while the singletons do not exist.
 */
#include "session/ui_level_setting.h"

#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "session/singletons.h"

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
  // The match is exact, so "Full" or an empty name also ends here, and the caller cannot tell a
  // wrong name from a missing one.
  return InstallUILevelNotSet;
}

std::wstring UILevelName(int level) {
  switch (level) {
    case InstallUILevelNotSet:
      return std::wstring();
    case InstallUILevelFull:
      return L"full";
    case InstallUILevelBasic:
      return L"basic";
    case InstallUILevelSilent:
      return L"silent";
    default:
      ThrowError({"Unsupported UI level: ", NumberText(level)});
  }
}

std::wstring SelectByUILevel(const std::wstring& full, const std::wstring& silent, const std::wstring& basic) {
  switch (GetUILevel()) {
    case InstallUILevelBasic:
      // Basic prefers the silent text to the full one: with full "A", silent "B" and an empty
      // basic, the result is "B".
      if (!basic.empty()) return basic;
      if (!silent.empty()) return silent;
      return full;
    case InstallUILevelSilent:
      if (!silent.empty()) return silent;
      if (!basic.empty()) return basic;
      return full;
    default:
      // The full text is returned even when it is empty; the other variants never stand in for it.
      return full;
  }
}

int ShowMessage(const std::wstring& text, unsigned type, int default_result) {
  return ShowMessageBox(GetUILevel(), text, type, default_result);
}
