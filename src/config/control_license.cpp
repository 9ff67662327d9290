#include "config/control_license.h"

#include "config/xml_element.h"

void ControlLicense::Load(const TiXmlElement* element) {
  resource_id = XmlAttribute(element, "resource_id");
  license_file = XmlAttribute(element, "license_file");
  accept_message = XmlAttribute(element, "accept_message");
  accepted = ExpandedBool(element, "accepted", false);
  ControlText::Load(element);
}

std::wstring ControlLicense::ToString() const { return L"'license' control, " + ControlText::ToString(); }
