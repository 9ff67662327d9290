// How the main dialog reads the value of a user-defined control's window when the
// install starts. The two flags are taken from the control when the window is made.
#pragma once

#include <string>

class Control;

class ControlValue {
 public:
  explicit ControlValue(const Control& control);
  virtual std::wstring GetValue() = 0;
  virtual ~ControlValue() = default;

  // The control is enabled, or its value counts even while disabled.
  bool has_value;
  bool displayed;
};
