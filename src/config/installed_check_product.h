// A Windows Installer product, found by its product code or by an upgrade code it
// shares with related products: its presence, or one of its properties compared.
#pragma once

#include <string>

#include "config/installed_check.h"

class InstalledCheckProduct : public InstalledCheck {
 public:
  std::wstring id_type;  // "productcode" or "upgradecode"
  std::wstring id;       // a GUID, braces optional
  std::wstring propertyname;
  std::wstring comparison;  // used as written: never expanded
  std::wstring propertyvalue;
  std::wstring defaultvalue;

  void Load(const TiXmlElement* element) override;
  // "exists": some product is found. Other comparisons give "defaultvalue" when none
  // is found; else "match" needs every product's property equal to "propertyvalue",
  // "contains" one product's, and the version comparisons one product's version test.
  bool IsInstalled() const override;
};
