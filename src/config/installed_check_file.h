// A file: its existence, or its version resource compared with a wanted version.
#pragma once

#include <string>

#include "config/installed_check.h"

class InstalledCheckFile : public InstalledCheck {
 public:
  std::wstring filename;
  std::wstring fileversion;
  std::wstring comparison;
  std::wstring defaultvalue;

  void Load(const TiXmlElement* element) override;
  // "exists" is the file's existence alone. Any other comparison gives "defaultvalue"
  // for a missing file or an empty "fileversion", else compares the file version: a
  // file without version information throws.
  bool IsInstalled() const override;
};
