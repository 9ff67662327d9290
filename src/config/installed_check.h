// Installed checks: yes/no questions about the machine (registry, files, directories,
// Windows Installer products), combined by operators. A component loads its checks from
// its `installedcheck` and `installedcheckoperator` elements and asks them each time
// its state is needed. Checks keep their attributes as read (wide text, empty when
// absent) and expand variables each time a value is used, so every evaluation sees the
// machine and the controls as they are now; nothing is cached. Every failure throws
// std::exception (error.h); errors of the platform functions pass through as they are.
#pragma once

#include <string>

#include "platform/shared_any.h"

class TiXmlElement;

class InstalledCheck {
 public:
  virtual ~InstalledCheck() = default;
  // Evaluates the check afresh and writes its progress to the log.
  virtual bool IsInstalled() const = 0;
  // Reads the element's attributes (an operator: also its children) and logs one line.
  virtual void Load(const TiXmlElement* element) = 0;

 protected:
  // The "defaultvalue" attribute, expanded: empty is false; anything but true or false
  // (any case) throws "Invalid boolean value: ...".
  static bool DefaultValue(const std::wstring& raw_default);
  // "true" or "false", as the log lines print a default.
  static const wchar_t* BoolText(bool value);
  // The version comparisons: "version", "version_eq", "version_lt", "version_le",
  // "version_gt", "version_ge", and "version_patch" where the check allows it.
  static bool IsVersionComparison(const std::wstring& comparison, bool with_patch);
  // Whether an order (-1, 0 or 1 as the found value is lower than, equal to or higher
  // than the wanted one) passes a name that IsVersionComparison accepts.
  static bool VersionOrderHolds(const std::wstring& comparison, int order);
};

// A new, empty check for an `installedcheck` "type" (compared exactly, not expanded):
// "check_registry_value", "check_file", "check_directory" or "check_product". Anything
// else throws "Invalid installed check type '<type>'". Operators are made directly as
// InstalledCheckOperator (installed_check_operator.h).
shared_any<InstalledCheck> CreateInstalledCheck(const std::wstring& type);
