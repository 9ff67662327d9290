#include "config/control_image.h"

#include "config/xml_element.h"

void ControlImage::Load(const TiXmlElement* element) {
  resource_id = XmlAttribute(element, "resource_id");
  image_file = XmlAttribute(element, "image_file");
  center = ExpandedBool(element, "center", false);
  Control::Load(element);
}

std::wstring ControlImage::ToString() const { return L"'image' control, " + Control::ToString(); }
