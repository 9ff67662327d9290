// Makes the control class for a `control` element's `type`.
#pragma once

#include <string>

#include "config/control.h"
#include "platform/shared_any.h"

// A new, unloaded control for "label", "edit", "checkbox", "browse", "license",
// "hyperlink" or "image" (compared exactly, not expanded); anything else throws
// "Unsupported control type: <type>".
shared_any<Control> CreateControl(const std::wstring& type);
