/*
 * Loads and describes the edit control; id is read before the base Load, which logs it.
 */
#include "config/control_edit.h"

#include "config/xml_element.h"
#include "platform/text.h"
#include "session/variables.h"

void ControlEdit::Load(const TiXmlElement* element) {
  ReadAttribute(element, "id", id);
  ControlText::Load(element);
}

std::wstring ControlEdit::ToString() const {
  return Concat({"'edit' control, id=", ExpandAllVariables(id), ", ", ControlText::ToString()});
}
