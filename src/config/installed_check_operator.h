// And, Or and Not over an ordered list of checks and operators, nested to any depth.
#pragma once

#include <string>
#include <vector>

#include "config/installed_check.h"
#include "platform/shared_any.h"

class InstalledCheckOperator : public InstalledCheck {
 public:
  std::wstring type;         // "And", "Or" or "Not", checked only when evaluated
  std::wstring description;  // kept for editors, not evaluated
  std::vector<shared_any<InstalledCheck>> installedchecks;

  // Children in document order: `installedcheck` (by its own "type") and
  // `installedcheckoperator` elements; any other element throws "Unexpected node '<name>'",
  // comments and text are skipped. Replaces any children loaded before.
  void Load(const TiXmlElement* element) override;
  // The expanded type, exactly: And (empty: false) stops at the first false child, Or
  // (empty: false) at the first true one, Not (empty: true) is false at the first true
  // child, so it means none of them. Any other type throws "Invalid check operator \"...\"".
  bool IsInstalled() const override;
};

// The loaded check of an `installedcheck` (by its own "type") or `installedcheckoperator`
// element; null for an element of any other name, which is left to the caller.
shared_any<InstalledCheck> LoadInstalledCheck(const TiXmlElement* element);
