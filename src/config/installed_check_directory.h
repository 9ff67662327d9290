// A directory's existence.
#pragma once

#include <string>

#include "config/installed_check.h"

class InstalledCheckDirectory : public InstalledCheck {
 public:
  // Expanded once, when loaded: later changes of variables do not move the check.
  std::wstring path;

  void Load(const TiXmlElement* element) override;
  bool IsInstalled() const override;
};
