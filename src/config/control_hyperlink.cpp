#include "config/control_hyperlink.h"

#include "config/xml_element.h"
#include "session/variables.h"

void ControlHyperlink::Load(const TiXmlElement* element) {
  ReadAttribute(element, "uri", uri);
  ControlText::Load(element);
}

std::wstring ControlHyperlink::ToString() const {
  return L"'hyperlink' control, uri=" + ExpandAllVariables(uri) + L", " + ControlText::ToString();
}
