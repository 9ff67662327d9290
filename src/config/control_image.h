// A picture from a resource or a file; it has no text and no font.
#pragma once

#include <string>

#include "config/control.h"

class ControlImage : public Control {
 public:
  ControlImage() : Control(ControlTypeImage) {}

  // Reads `resource_id`, `image_file` (unexpanded) and `center` (expanded; empty is
  // false), then the common attributes.
  void Load(const TiXmlElement* element) override;
  // "'image' control, " + the position.
  std::wstring ToString() const override;

  std::wstring resource_id;
  std::wstring image_file;
  bool center = false;
};
