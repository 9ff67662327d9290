// A Windows update package, installed with wusa.exe. It has no uninstall.
#pragma once

#include <string>

#include "config/process_component.h"

class MsuComponent : public WindowsInstallerComponent {
 public:
  MsuComponent();

  std::wstring package;
  std::wstring cmdparameters;
  std::wstring cmdparameters_silent;
  std::wstring cmdparameters_basic;

  void Load(const TiXmlElement* element) override;
  // "wusa.exe" and the quoted package; any sequence but install throws
  // "Unsupported install sequence: <n>.".
  std::wstring GetCommandLine() const override;
};
