// References inside configuration texts, replaced when a text is used, in this order:
// %NAME% environment variables, #NAME built-in variables, @[LOCATIONS,DEFAULT]
// registry values and [ID] control values. A replaced value is not scanned again by
// its own step, but later steps see it, except a folder of a path variable (#APPPATH,
// #CABPATH, #TEMPPATH, ...), which is taken as it is. The first error (an unknown #NAME, a bad
// registry location, a registry value of another type than REG_SZ, REG_DWORD or
// REG_MULTI_SZ, a failing lookup) ends the expansion and is thrown. The first step,
// ExpandEnvironmentVariables, needs no session and is the platform's (text.h).
#pragma once

#include <string>

#include "platform/text.h"

std::wstring ExpandAllVariables(const std::wstring& text);
std::wstring ExpandPathVariables(const std::wstring& text);
std::wstring ExpandRegistryVariables(const std::wstring& text);
std::wstring ExpandControlValues(const std::wstring& text);
// Of a text's full, silent and basic variants, each expanded (in that order, whichever
// is chosen), the one for the UI level in force (SelectByUILevel).
std::wstring ExpandForUILevel(const std::wstring& full, const std::wstring& silent, const std::wstring& basic);

// One registry location (ROOT[:WOW64_64|:WOW64_32]\KEY\VALUE): true and the value as
// text when the value exists; false, with |value| untouched, when it or its key is missing.
bool ReadRegistryVariable(const std::wstring& location, std::wstring& value);
