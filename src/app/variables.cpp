#include "app/variables.h"

// Placeholder until the expansion steps land: texts pass through unchanged.
std::wstring ExpandAllVariables(const std::wstring& text) { return text; }
