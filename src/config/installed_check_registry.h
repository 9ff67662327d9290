// A registry key or value: its existence, or its REG_DWORD, REG_SZ or REG_MULTI_SZ data
// compared with a wanted value, in the default, 64-bit or 32-bit view.
#pragma once

#include <string>

#include "config/installed_check.h"
#include "platform/registry.h"

class InstalledCheckRegistry : public InstalledCheck {
 public:
  std::wstring rootkey;
  std::wstring path;
  std::wstring fieldname;
  std::wstring fieldtype;
  std::wstring fieldvalue;
  std::wstring comparison;
  std::wstring wowoption;
  std::wstring defaultvalue;

  void Load(const TiXmlElement* element) override;
  // "exists" tests the value when "fieldname" is given, else the key; "key_exists" and
  // "value_exists" test those. Other comparisons read the value: a missing key or
  // value gives "defaultvalue" (so a misspelt comparison goes unnoticed then).
  bool IsInstalled() const override;

 private:
  struct Target {
    std::wstring location;  // path[\fieldname], as the log lines name it
    WowView view = WowViewDefault;
    HKEY root = nullptr;
    std::wstring key_path;
    std::wstring value_name;
  };
  // Logs what is checked and resolves the view and the root key.
  Target Locate() const;
  bool CompareValue(const Target& target) const;
};
