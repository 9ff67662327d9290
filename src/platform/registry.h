// Registry access: the root key names, the text form of a registry location, and the
// reads and writes the rest of the system needs. Every operation opens its key, does
// one thing and closes the key again on every path, errors included; nothing is
// cached and nothing is changed when an operation fails. Failures throw
// std::exception (error.h) whose message names the full location, root first.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The registry view OR-ed into the access mask of every open. The caller decides
// whether a view applies: views other than the default are for Windows XP and later.
enum WowView : REGSAM {
  WowViewDefault = 0,
  WowView64 = KEY_WOW64_64KEY,  // 0x100
  WowView32 = KEY_WOW64_32KEY,  // 0x200
};

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CURRENT_CONFIG", "HKEY_CLASSES_ROOT"
// and "HKEY_USERS", compared exactly; short forms are unknown. Unknown names and
// handles throw "Unknown HKEY: " + the name or the handle's value in decimal.
HKEY RootKeyFromName(const std::wstring& name);
std::wstring RootKeyName(HKEY root);

// A registry location in its text form: ROOT[:VIEW]\KEY\PATH\VALUE, where an empty
// value name stands for the key's default value.
struct RegistryLocation {
  WowView view = WowViewDefault;
  HKEY root = nullptr;
  std::wstring key_path;
  std::wstring value_name;
};

// Parses the text form. The view option ("WOW64_64" or "WOW64_32", exactly) is read
// only on Windows XP and later; on older systems any option is ignored unchecked.
// Throws "Invalid registry path '<text>'" without a backslash, "Unknown HKEY: ..."
// for the root, and "Invalid WOW option '<option>' in '<text>'".
RegistryLocation ParseRegistryLocation(const std::wstring& text);
// The same rules for the given operating-system code (GetOperatingSystem, os_info.h).
RegistryLocation ParseRegistryLocation(const std::wstring& text, int32_t operating_system);

// False for a missing key (or parent); any other failure to open, access denied
// included, throws.
bool RegistryKeyExists(WowView view, HKEY root, const std::wstring& key_path);
// False for a missing key or value; an empty name tests the key's default value.
bool RegistryValueExists(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name);
// The type code (REG_SZ, REG_DWORD, ...) of an existing value.
DWORD GetRegistryValueType(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name);

// REG_SZ or REG_EXPAND_SZ, never expanded. Every stored character is kept; the
// terminator (and any further trailing zero characters) is not part of the text.
std::wstring GetRegistryString(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name);
// REG_DWORD of exactly four bytes.
uint32_t GetRegistryDword(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name);
// REG_MULTI_SZ: the texts in stored order, empty ones inside the list included. The
// list terminator is dropped; a last text stored without its terminator is kept.
std::vector<std::wstring> GetRegistryMultiString(WowView view, HKEY root, const std::wstring& key_path,
                                                 const std::wstring& name);

// HKEY_LOCAL_MACHINE in the default view: creates the key when missing and stores the
// text as REG_SZ with its terminator.
void SetRegistryString(const std::wstring& key_path, const std::wstring& name, const std::wstring& text);
// HKEY_LOCAL_MACHINE in the default view: a missing key or value throws.
void DeleteRegistryValue(const std::wstring& key_path, const std::wstring& name);
