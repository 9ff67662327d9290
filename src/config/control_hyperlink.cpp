/*
 * Loads and describes the hyperlink control; uri is read before the base Load, which logs it.
 */
#include "config/control_hyperlink.h"

#include "config/xml_element.h"
#include "platform/text.h"
#include "session/variables.h"

void ControlHyperlink::Load(const TiXmlElement* element) {
  ReadAttribute(element, "uri", uri);
  ControlText::Load(element);
}

std::wstring ControlHyperlink::ToString() const {
  return Concat({"'hyperlink' control, uri=", ExpandAllVariables(uri), ", ", ControlText::ToString()});
}
