// An edit field whose text becomes the control value `id`.
#pragma once

#include <string>

#include "config/control.h"

class ControlEdit : public ControlText {
 public:
  ControlEdit() : ControlText(ControlTypeEdit) {}

  // Reads `id` (unexpanded), then the text, font and common attributes.
  void Load(const TiXmlElement* element) override;
  // "'edit' control, id=<expanded id>, " + the text and position.
  std::wstring ToString() const override;

  std::wstring id;
};
