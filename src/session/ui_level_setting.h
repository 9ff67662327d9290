// The UI level in force for the run: the command line's when it gave one, else the
// document's, else full. The entry puts the command line's in place, the run the
// document's; the layers above this one ask GetUILevel().
#pragma once

#include <string>

#include "platform/ui_level.h"

class InstallUILevelSetting {
 public:
  InstallUILevel configuration_level = InstallUILevelNotSet;
  InstallUILevel command_line_level = InstallUILevelNotSet;

  // The command line's level when set, else the configuration's, else full.
  InstallUILevel GetUILevel() const;
};

InstallUILevel GetUILevel();
bool IsBasicOrSilent();
bool IsNotSilent();
InstallUILevel UILevelFromName(const std::wstring& name);
std::wstring UILevelName(int level);
// Picks the variant for the level in force; an empty variant falls back (see ui_level_setting.cpp).
std::wstring SelectByUILevel(const std::wstring& full, const std::wstring& silent, const std::wstring& basic);
// The message box at the level in force (ShowMessageBox): |default_result| is the answer
// when no box is shown (silent) or the box closes by itself (basic).
int ShowMessage(const std::wstring& text, unsigned type, int default_result = 0);
