// Helpers of the installed-check tests: checks loaded from small XML documents; the log
// lines they wrote come from LoggedTest (logged_test.h), the messages of the errors they
// threw from ErrorOf (test_support.h).
#pragma once

#include <windows.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "config/installed_check.h"
#include "config/installed_check_operator.h"
#include "config/xml_element.h"
#include "load_element.h"
#include "logged_test.h"
#include "platform/error.h"
#include "platform/text.h"
#include "test_support.h"

// A check of the root element of the document, made the way a component makes it.
inline shared_any<InstalledCheck> LoadCheck(const std::wstring& xml) {
  return LoadElement<InstalledCheck>(WideToAnsi(xml), [](const TiXmlElement* root) {
    return XmlName(root) == L"installedcheckoperator" ? std::make_shared<InstalledCheckOperator>()
                                                      : CreateInstalledCheck(XmlAttribute(root, "type"));
  });
}
