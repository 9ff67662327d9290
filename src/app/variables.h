// References inside configuration texts, replaced when a text is used, in this order:
// %NAME% environment variables, #NAME built-in variables, @[LOCATIONS,DEFAULT]
// registry values and [ID] control values. A replaced value is not scanned again by
// its own step, but later steps see it.
#pragma once

#include <string>

std::wstring ExpandAllVariables(const std::wstring& text);
std::wstring ExpandEnvironmentVariables(const std::wstring& text);
std::wstring ExpandPathVariables(const std::wstring& text);
std::wstring ExpandRegistryVariables(const std::wstring& text);
std::wstring ExpandControlValues(const std::wstring& text);

// One registry location: true and the value as text when the value exists.
bool ReadRegistryVariable(const std::wstring& location, std::wstring& value);
