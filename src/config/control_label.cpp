/*
 * Describes a label for listings; loading is inherited from ControlText unchanged.
 */
#include "config/control_label.h"

#include "platform/text.h"

std::wstring ControlLabel::ToString() const { return Concat({"'label' control, ", ControlText::ToString()}); }
