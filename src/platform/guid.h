// GUID text: the 38-character registry form with braces and upper-case digits.
#pragma once

#include <windows.h>

#include <string>

std::wstring GuidToString(const GUID& guid);
std::wstring NewGuidString();
// Braces are optional: missing ones are added before parsing. Malformed text throws
// "0x... - Error in ::IIDFromString: <system text>".
GUID GuidFromString(const std::wstring& text);
// The same parsing; malformed text gives false without an exception.
bool IsGuidString(const std::wstring& text);
