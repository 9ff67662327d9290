/*
 * Loads and describes the image control, calling Control directly because an image carries no text
 * or font.
 */
#include "config/control_image.h"

#include "config/xml_element.h"
#include "platform/text.h"

void ControlImage::Load(const TiXmlElement* element) {
  ReadAttribute(element, "resource_id", resource_id);
  ReadAttribute(element, "image_file", image_file);
  center = ExpandedBool(element, "center", false);
  Control::Load(element);
}

std::wstring ControlImage::ToString() const { return Concat({"'image' control, ", Control::ToString()}); }
