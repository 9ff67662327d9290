// A static text of its own font.
#pragma once

#include "config/control.h"

class ControlLabel : public ControlText {
 public:
  ControlLabel() : ControlText(ControlTypeLabel) {}

  // "'label' control, " + the text and position.
  std::wstring ToString() const override;
};
