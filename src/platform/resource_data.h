// Reading resources of a module (the executable itself, or a module loaded as data):
// the embedded configuration, the cabinet list, license files and bitmaps.
#pragma once

#include <windows.h>

#include <string>

#include "platform/files.h"

// A copy of the bytes of the resource |name| of |type| in |module| (nullptr: the
// executable). Throws LastErrorText with the context "Invalid <type> resource: <name>"
// when it is not found, "Missing <type> resource: <name>" when it cannot be loaded
// and "Cannot lock <type> resource: <name>" when it cannot be locked.
ByteBuffer LoadResourceData(HMODULE module, const std::wstring& type, const std::wstring& name);
// The same resource read as UTF-16LE text without a terminator; an odd last byte is no
// character. Throws as LoadResourceData.
std::wstring LoadResourceText(HMODULE module, const std::wstring& type, const std::wstring& name);
