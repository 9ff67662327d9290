// Helpers of the installed-check tests: checks loaded from small XML documents; the log
// lines they wrote come from LoggedTest (logged_test.h), the messages of the errors they
// threw from ErrorOf (test_support.h).
#pragma once

#include <tinyxml.h>
#include <windows.h>

#include <memory>
#include <string>

#include "config/installed_check.h"
#include "config/installed_check_operator.h"
#include "config/xml_element.h"
#include "logged_test.h"
#include "platform/error.h"
#include "platform/text.h"
#include "test_support.h"

// A check of the root element of the document, made the way a component makes it.
inline shared_any<InstalledCheck> LoadCheck(const std::wstring& xml) {
  TiXmlDocument document;
  document.Parse(WideToAnsi(xml).c_str());
  if (document.Error()) ThrowError(L"Bad test document: " + AnsiToWide(document.ErrorDesc()));
  const TiXmlElement* root = document.RootElement();
  shared_any<InstalledCheck> check = XmlName(root) == L"installedcheckoperator"
                                         ? std::make_shared<InstalledCheckOperator>()
                                         : CreateInstalledCheck(XmlAttribute(root, "type"));
  check->Load(root);
  return check;
}
