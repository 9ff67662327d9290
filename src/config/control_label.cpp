#include "config/control_label.h"

std::wstring ControlLabel::ToString() const { return L"'label' control, " + ControlText::ToString(); }
