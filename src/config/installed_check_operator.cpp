/*
 * Builds and evaluates trees of checks. Load passes each child element to LoadInstalledCheck,
 * which creates the matching object and calls its Load, so nested operators recurse through both.
 * IsInstalled then walks the same tree in document order.
 */
#include "config/installed_check_operator.h"

#include <tinyxml.h>

#include <memory>

#include "config/xml_element.h"
#include "config/xml_source.h"
#include "platform/error.h"
#include "session/log.h"
#include "session/variables.h"

void InstalledCheckOperator::Load(const TiXmlElement* element) {
  // Each level of operators is a level of recursion here and in IsInstalled.
  ExpectNestingWithinLimit(element);
  ReadAttribute(element, "type", type);
  ReadAttribute(element, "description", description);
  installedchecks.clear();
  for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    shared_any<InstalledCheck> check = LoadInstalledCheck(child);
    // Null means the element's name is not that of a check, which is an error inside an operator.
    if (!check) ThrowError({"Unexpected node '", XmlName(child), "'"});
    installedchecks.push_back(check);
  }
  LogLine({"Loaded '", ExpandAllVariables(type), "' installed check operator"});
}

shared_any<InstalledCheck> LoadInstalledCheck(const TiXmlElement* element) {
  const std::wstring name = XmlName(element);
  shared_any<InstalledCheck> check;
  if (name == L"installedcheck") {
    check = CreateInstalledCheck(XmlAttribute(element, "type"));
  } else if (name == L"installedcheckoperator") {
    check = MakeAs<InstalledCheck, InstalledCheckOperator>();
  } else {
    return nullptr;
  }
  check->Load(element);
  return check;
}

bool InstalledCheckOperator::IsInstalled() const {
  const std::wstring kind = ExpandAllVariables(type);
  if (kind == L"And") {
    if (installedchecks.empty()) return false;
    for (const auto& check : installedchecks) {
      // Children after the deciding one are not evaluated, so their log lines and errors do not
      // appear: for true, false, X the third child is never asked.
      if (!check->IsInstalled()) return false;
    }
    return true;
  }
  if (kind == L"Or") {
    for (const auto& check : installedchecks) {
      if (check->IsInstalled()) return true;
    }
    return false;
  }
  if (kind == L"Not") {
    for (const auto& check : installedchecks) {
      // With children false and true the result is false; only when all are false does the loop
      // run out and give true.
      if (check->IsInstalled()) return false;
    }
    return true;
  }
  ThrowError({"Invalid check operator \"", kind, "\""});
}
