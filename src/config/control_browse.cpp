/*
 * Loads and describes the browse control, adding its path options to what ControlText handles.
 */
#include "config/control_browse.h"

#include "config/xml_element.h"
#include "platform/text.h"
#include "session/variables.h"

void ControlBrowse::Load(const TiXmlElement* element) {
  ReadAttribute(element, "id", id);
  ReadAttribute(element, "filter", filter);
  ReadAttribute(element, "button_text", button_text);
  folders_only = ExpandedBool(element, "folders_only", true);
  must_exist = ExpandedBool(element, "must_exist", true);
  hide_readonly = ExpandedBool(element, "hide_readonly", true);
  allow_edit = ExpandedBool(element, "allow_edit", false);
  // Called last because the base Load logs ToString, which already needs id. The three options
  // above default to true, allow_edit to false.
  ControlText::Load(element);
}

std::wstring ControlBrowse::ToString() const {
  return Concat({"'browse' control, id=", ExpandAllVariables(id), ", ", ControlText::ToString()});
}
