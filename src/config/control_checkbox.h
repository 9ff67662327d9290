// A check box that sets the control value `id` to `checked_value` or `unchecked_value`.
#pragma once

#include <string>

#include "config/control.h"

class ControlCheckBox : public ControlText {
 public:
  ControlCheckBox() : ControlText(ControlTypeCheckBox) {}

  // Reads `checked` (expanded; empty is false), `id`, `checked_value` and
  // `unchecked_value` (unexpanded), then the text, font and common attributes.
  void Load(const TiXmlElement* element) override;
  // "'checkbox' control, id=<expanded id>, " + the text and position.
  std::wstring ToString() const override;

  bool checked = false;
  std::wstring id;
  std::wstring checked_value;
  std::wstring unchecked_value;
};
