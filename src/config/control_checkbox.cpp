/*
 * Loads and describes the check box control on top of ControlText.
 */
#include "config/control_checkbox.h"

#include "config/xml_element.h"
#include "platform/text.h"
#include "session/variables.h"

void ControlCheckBox::Load(const TiXmlElement* element) {
  checked = ExpandedBool(element, "checked", false);
  ReadAttribute(element, "id", id);
  ReadAttribute(element, "checked_value", checked_value);
  ReadAttribute(element, "unchecked_value", unchecked_value);
  // Must follow the reads above: the base Load logs this control, id included.
  ControlText::Load(element);
}

std::wstring ControlCheckBox::ToString() const {
  return Concat({"'checkbox' control, id=", ExpandAllVariables(id), ", ", ControlText::ToString()});
}
