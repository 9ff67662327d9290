/*
 * Loads and describes the license control; its own attributes are read first, since the base Load
 * finishes by logging the control.
 */
#include "config/control_license.h"

#include "config/xml_element.h"
#include "platform/text.h"

void ControlLicense::Load(const TiXmlElement* element) {
  ReadAttribute(element, "resource_id", resource_id);
  ReadAttribute(element, "license_file", license_file);
  ReadAttribute(element, "accept_message", accept_message);
  accepted = ExpandedBool(element, "accepted", false);
  ControlText::Load(element);
}

std::wstring ControlLicense::ToString() const { return Concat({"'license' control, ", ControlText::ToString()}); }
