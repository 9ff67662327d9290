// A Windows Installer package, installed with "msiexec /i" and removed with
// "msiexec /x"; a product code may stand for the package.
#pragma once

#include <string>

#include "config/level_texts.h"
#include "config/process_component.h"

class MsiComponent : public WindowsInstallerComponent {
 public:
  MsiComponent();

  std::wstring package;
  LevelTexts cmdparameters;
  std::wstring uninstall_package;  // empty: `package`
  LevelTexts uninstall_cmdparameters;

  void Load(const TiXmlElement* element) override;
  // Logs "-- Package: " and, when given, "-- Additional command-line parameters: ".
  std::wstring GetCommandLine() const override;
};
