// A Windows update package, installed with wusa.exe. It has no uninstall.
#pragma once

#include <string>

#include "config/level_texts.h"
#include "config/process_component.h"

class MsuComponent : public WindowsInstallerComponent {
 public:
  MsuComponent();

  std::wstring package;
  LevelTexts cmdparameters;

  void Load(const TiXmlElement* element) override;
  // "wusa.exe" and the quoted package; any sequence but install throws
  // "Unsupported install sequence: <n>.".
  std::wstring GetCommandLine() const override;
};
