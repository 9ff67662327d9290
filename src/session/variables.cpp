/*
 * Replaces the variables in a text with their values. ExpandAllVariables runs the whole chain, in
 * which each step works on the text the step before it produced: environment variables, #NAME
 * built-ins, @[...] registry references, then [id] control values. The built-ins and control
 * values come from the session singleton, so it must exist first. Expansion is not free of side
 * effects, since #CABPATH can create the run's temporary folder.
 */
#include "session/variables.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/os_info.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"

namespace {

// Only these letters make up a #NAME, so "#PID2" is the process id followed by "2", while "#PIDx"
// asks for a variable "PIDx" and throws.
bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

std::wstring UnsignedText(uint32_t number) { return NumberText(number); }

// The value of a built-in #NAME variable; a name not listed here is an error.
std::wstring BuiltInValue(const std::wstring& name, const std::wstring& text) {
  if (name == L"CABPATH") {
    InstallerSession& session = Session();
    // A cab path that is set wins; otherwise this call makes the temporary folder when it is
    // missing, and logs that.
    return session.cab_path.empty() ? session.GetCabPath(false) : session.cab_path;
  }
  if (name == L"APPPATH") return GetModuleDirectory();
  if (name == L"SYSTEMPATH") return GetSystemDirectoryPath();
  if (name == L"WINDOWSPATH") return GetWindowsDirectoryPath();
  if (name == L"SYSTEMWINDOWSPATH") return GetSystemWindowsDirectoryPath();
  if (name == L"TEMPPATH") return GetTemporaryDirectory();
  if (name == L"GUID") return Session().guid;
  if (name == L"PID") return UnsignedText(GetCurrentProcessId());
  if (name == L"UILEVEL") return UILevelName(GetUILevel());
  if (name == L"LANGID") return UnsignedText(static_cast<uint32_t>(Session().language_id));
  if (name == L"LANGUAGE") return Session().language;
  if (name == L"PROCESSOR") return ProcessorArchitectureName(GetProcessorArchitecture());
  if (name == L"ISADMIN") return IsProcessElevated() ? L"1" : L"0";
  ThrowError({"Invalid variable #", name, " in '", text, "'"});
}

// The first location of the list whose value exists, else the default.
std::wstring RegistryReferenceValue(const std::wstring& reference) {
  // For "first|second,none" the two locations are tried in that order, and "none" is the result
  // when neither exists. Without a comma the default is empty.
  std::vector<std::wstring> parts = Split(reference, L",", 2);
  for (const std::wstring& location : Split(parts[0], L"|")) {
    std::wstring value;
    if (ReadRegistryVariable(location, value)) return value;
  }
  return parts.size() > 1 ? parts[1] : std::wstring();
}

// The brackets of a folder (the value of #APPPATH, #CABPATH, #TEMPPATH, ...) while the
// registry and control steps run: a folder is no text of the document, and its name may
// hold "@[" or "[x]". U+FFFF and U+FFFE are no characters of any text (XML does not
// allow them), so nothing else is taken for them.
constexpr wchar_t kFolderOpen = 0xFFFF;
constexpr wchar_t kFolderClose = 0xFFFE;

void SwapBrackets(std::wstring& text, wchar_t open, wchar_t close, wchar_t new_open, wchar_t new_close) {
  for (wchar_t& c : text) {
    if (c == open)
      c = new_open;
    else if (c == close)
      c = new_close;
  }
}

// Step 2; with |hide_folders| the folders' brackets become kFolderOpen and kFolderClose.
std::wstring ExpandBuiltIns(const std::wstring& text, bool hide_folders) {
  std::wstring result = text;
  size_t position = 0;
  for (;;) {
    size_t start = result.find(L'#', position);
    if (start == std::wstring::npos) break;
    size_t end = start + 1;
    while (end < result.size() && IsAsciiLetter(result[end])) ++end;
    if (end == start + 1) {
      // A "#" with no letter after it is plain text and stays, as in "#1".
      position = end;
      continue;
    }
    const std::wstring name = result.substr(start + 1, end - start - 1);
    std::wstring value = BuiltInValue(name, text);
    // #TEMPPATH\file must give one backslash, whatever the value ends with.
    if (end < result.size() && result[end] == L'\\') value = TrimRight(value, L"\\");
    // Every built-in that yields a folder has a name ending in PATH, and a new one must too, or
    // the later steps would expand brackets in its value.
    if (hide_folders && EndsWith(name, L"PATH")) SwapBrackets(value, L'[', L']', kFolderOpen, kFolderClose);
    result.replace(start, end - start, value);
    // The search goes on behind the inserted value, so a "#" inside a folder name is not expanded.
    // With process id 1234, "#PID#GUID" becomes "1234#GUID" and the search resumes at 4, on the
    // second "#".
    position = start + value.size();
  }
  return result;
}

}  // namespace

std::wstring ExpandAllVariables(const std::wstring& text) {
  // Registry references must go before control values, whose step would otherwise take the "[...]"
  // of "@[...]" for an id.
  std::wstring result =
      ExpandControlValues(ExpandRegistryVariables(ExpandBuiltIns(ExpandEnvironmentVariables(text), true)));
  // Only after the last step may the folders get their brackets back: "C:\a[x]" then comes out
  // unchanged, even if a control "x" has a value.
  SwapBrackets(result, kFolderOpen, kFolderClose, L'[', L']');
  return result;
}

std::wstring ExpandForUILevel(const std::wstring& full, const std::wstring& silent, const std::wstring& basic) {
  // All three texts are expanded, whichever is picked, so a bad variable in an unused one still
  // throws. The choice is made on the results: a silent text "[x]" whose control has no value
  // counts as empty and falls back.
  const std::wstring expanded_full = ExpandAllVariables(full);
  const std::wstring expanded_silent = ExpandAllVariables(silent);
  return SelectByUILevel(expanded_full, expanded_silent, ExpandAllVariables(basic));
}

// Folders keep their real brackets here, as no registry or control step follows.
std::wstring ExpandPathVariables(const std::wstring& text) { return ExpandBuiltIns(text, false); }

std::wstring ExpandRegistryVariables(const std::wstring& text) {
  return ExpandDelimited(text, L"@[", L']', RegistryReferenceValue);
}

std::wstring ExpandControlValues(const std::wstring& text) {
  const std::map<std::wstring, std::wstring>& values = Session().control_values;
  return ExpandDelimited(text, L"[", L']', [&values](const std::wstring& id) {
    auto found = values.find(id);
    // An unknown id gives empty text, whereas an unknown #NAME throws.
    return found == values.end() ? std::wstring() : found->second;
  });
}

bool ReadRegistryVariable(const std::wstring& location, std::wstring& value) {
  RegistryLocation parsed = ParseRegistryLocation(location);
  // A missing value is no error: false sends RegistryReferenceValue on to the next location. An
  // existing value of another type throws below instead of being passed over.
  if (!RegistryValueExists(parsed.view, parsed.root, parsed.key_path, parsed.value_name)) return false;
  DWORD type = GetRegistryValueType(parsed.view, parsed.root, parsed.key_path, parsed.value_name);
  switch (type) {
    case REG_SZ:
      value = GetRegistryString(parsed.view, parsed.root, parsed.key_path, parsed.value_name);
      break;
    case REG_DWORD:
      value = UnsignedText(GetRegistryDword(parsed.view, parsed.root, parsed.key_path, parsed.value_name));
      break;
    case REG_MULTI_SZ:
      value = Join(GetRegistryMultiString(parsed.view, parsed.root, parsed.key_path, parsed.value_name), L",");
      break;
    default:
      ThrowError({"Registry value '", parsed.key_path, "\\", parsed.value_name, "' is of unsupported type ",
                  NumberText(type)});
  }
  return true;
}
