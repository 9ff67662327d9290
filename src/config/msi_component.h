// A Windows Installer package, installed with "msiexec /i" and removed with
// "msiexec /x"; a product code may stand for the package.
#pragma once

#include <string>

#include "config/process_component.h"

class MsiComponent : public WindowsInstallerComponent {
 public:
  MsiComponent();

  std::wstring package;
  std::wstring cmdparameters;
  std::wstring cmdparameters_silent;
  std::wstring cmdparameters_basic;
  std::wstring uninstall_package;  // empty: `package`
  std::wstring uninstall_cmdparameters;
  std::wstring uninstall_cmdparameters_silent;
  std::wstring uninstall_cmdparameters_basic;

  void Load(const TiXmlElement* element) override;
  // Logs "-- Package: " and, when given, "-- Additional command-line parameters: ".
  std::wstring GetCommandLine() const override;
};
