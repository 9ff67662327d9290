// The class for a `component` element's `type`.
#pragma once

#include <string>

#include "config/component.h"
#include "platform/shared_any.h"

// A new, unloaded component for "cmd", "msi", "msu", "msp" or "openfile" (compared
// exactly); anything else, empty included, throws "Unsupported component type: <type>".
shared_any<Component> CreateComponent(const std::wstring& type);
