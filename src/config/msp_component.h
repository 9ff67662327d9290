// A Windows Installer patch, applied with "msiexec /p" (optionally to an administrative
// image with /a) and removed with "msiexec /uninstall"; a patch or product code may
// stand for a file.
#pragma once

#include <string>

#include "config/level_texts.h"
#include "config/process_component.h"

class MspComponent : public WindowsInstallerComponent {
 public:
  MspComponent();

  std::wstring patch;
  std::wstring package;
  LevelTexts cmdparameters;
  std::wstring uninstall_patch;  // empty: `patch`
  std::wstring uninstall_package;
  LevelTexts uninstall_cmdparameters;

  void Load(const TiXmlElement* element) override;
  std::wstring GetCommandLine() const override;
};
