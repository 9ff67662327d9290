/*
 * Tests a registry key or value for existence, or compares a value's data with a wanted one.
 * IsInstalled picks the kind of question, Locate expands the attributes into one Target with view,
 * root and path, and CompareValue uses that Target for its lookups, so they address the same
 * place. A missing key or value leads to the default result; otherwise the configured type decides
 * how the data is read and which comparisons apply.
 */
#include "config/installed_check_registry.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/variables.h"

namespace {

// Registry views exist from Windows XP on.
constexpr int32_t kOsWindowsXp = 75;

}  // namespace

void InstalledCheckRegistry::Load(const TiXmlElement* element) {
  ReadAttribute(element, "rootkey", rootkey);
  ReadAttribute(element, "path", path);
  ReadAttribute(element, "fieldname", fieldname);
  ReadAttribute(element, "fieldtype", fieldtype);
  ReadAttribute(element, "fieldvalue", fieldvalue);
  ReadAttribute(element, "comparison", comparison);
  ReadAttribute(element, "wowoption", wowoption);
  ReadAttribute(element, "defaultvalue", defaultvalue);
  LogLine({"Loaded 'registry' installed check '", ExpandAllVariables(rootkey), "\\", ExpandAllVariables(path), "\\",
           ExpandAllVariables(fieldname), "'"});
}

// Builds the Target afresh on each evaluation and logs where it will look. The location is only
// text for messages: the key path, followed by a backslash and the value name if there is one.
InstalledCheckRegistry::Target InstalledCheckRegistry::Locate() const {
  Target target;
  target.key_path = ExpandAllVariables(path);
  target.value_name = ExpandAllVariables(fieldname);
  target.location = target.key_path;
  if (!target.value_name.empty()) {
    target.location.append(L"\\").append(target.value_name);
    LogLine({"Checking whether registry value '", target.location, "' exists"});
  } else {
    LogLine({"Checking whether registry key '", target.location, "' exists"});
  }
  // Without an option the system is not asked: detection fails on systems it does
  // not know, and a check that names no view must not depend on it.
  if (!wowoption.empty() && GetOperatingSystem() >= kOsWindowsXp) {
    // Option names match in any case, and "NONE" keeps the Target's initial view. Below Windows XP
    // this block is skipped, so there the option is neither applied nor checked.
    const std::wstring option = ExpandAllVariables(wowoption);
    if (_wcsicmp(option.c_str(), L"WOW64_64") == 0) {
      LogLine({"Opening 64-bit registry view (KEY_WOW64_64KEY)"});
      target.view = WowView64;
    } else if (_wcsicmp(option.c_str(), L"WOW64_32") == 0) {
      LogLine({"Opening 32-bit registry view (KEY_WOW64_32KEY)"});
      target.view = WowView32;
    } else if (_wcsicmp(option.c_str(), L"NONE") != 0) {
      ThrowError({"Invalid WOW option '", option, "'"});
    }
  }
  target.root = RootKeyFromName(ExpandAllVariables(rootkey));
  return target;
}

bool InstalledCheckRegistry::IsInstalled() const {
  std::wstring kind = ExpandAllVariables(comparison);
  // Decided on the attribute as written: a fieldname whose variable expands to nothing still asks
  // for a value, by an empty name.
  if (kind == L"exists") kind = fieldname.empty() ? L"key_exists" : L"value_exists";
  if (kind == L"key_exists") {
    const Target target = Locate();
    const bool found = RegistryKeyExists(target.view, target.root, target.key_path);
    LogLine({"Registry key '", target.location, "' ", (found ? L"found" : L"not found")});
    return found;
  }
  if (kind == L"value_exists") {
    const Target target = Locate();
    const bool found = RegistryValueExists(target.view, target.root, target.key_path, target.value_name);
    LogLine({"Registry value '", target.location, "' ", (found ? L"found" : L"not found")});
    return found;
  }
  // Takes every remaining comparison, including unknown names, which are rejected only after the
  // key and value have been found.
  return CompareValue(Locate());
}

bool InstalledCheckRegistry::CompareValue(const Target& target) const {
  const std::wstring& location = target.location;
  // The key is tested before the value so that the log tells which of them is missing. The default
  // is parsed only on these two paths, so a malformed one does not show while the value exists.
  if (!RegistryKeyExists(target.view, target.root, target.key_path)) {
    const bool result = DefaultValue(defaultvalue);
    LogLine({"*** No registry key found: ", location, ", default value: ", BoolText(result)});
    return result;
  }
  if (!RegistryValueExists(target.view, target.root, target.key_path, target.value_name)) {
    const bool result = DefaultValue(defaultvalue);
    LogLine({"*** No registry value found: ", location, ", default value: ", BoolText(result)});
    return result;
  }
  // Needed only from here on: a check without a fieldtype still gives its default when the key or
  // value is absent.
  if (fieldtype.empty()) ThrowError({"Missing registry type for ", location});

  const std::wstring type = ExpandAllVariables(fieldtype);
  const std::wstring kind = ExpandAllVariables(comparison);
  // The type comes from the configuration and selects the reading function; it is not asked of the
  // registry here.
  if (type == L"REG_DWORD") {
    if (fieldvalue.empty()) ThrowError({"Missing fieldvalue number for ", location});
    const uint32_t found = GetRegistryDword(target.view, target.root, target.key_path, target.value_name);
    LogLine({"Registry value: ", NumberText(found)});
    // Compared unsigned, so -1 stands for 0xFFFFFFFF.
    const uint32_t wanted = static_cast<uint32_t>(ParseInt(ExpandAllVariables(fieldvalue)));
    LogLine({"Check value: ", NumberText(wanted)});
    // Compared rather than subtracted, because unsigned subtraction wraps: found 1 and wanted 2
    // would give 4294967295 instead of a negative order. The version names then work on plain
    // numbers, so found 5 passes "version" against 3.
    const int order = found < wanted ? -1 : (found > wanted ? 1 : 0);
    if (kind == L"match") return order == 0;
    if (IsVersionComparison(kind, true)) return VersionOrderHolds(kind, order);
    ThrowError({"Invalid comparison type: ", kind});
  }
  if (type == L"REG_SZ") {
    const std::wstring found = GetRegistryString(target.view, target.root, target.key_path, target.value_name);
    LogLine({"Registry value: ", found});
    const std::wstring wanted = ExpandAllVariables(fieldvalue);
    if (kind == L"match") return found == wanted;
    // A substring search here, so "1.2" is contained in "1.2.3", and an empty wanted text is
    // contained in any value.
    if (kind == L"contains") return found.find(wanted) != std::wstring::npos;
    if (IsVersionComparison(kind, true)) return VersionOrderHolds(kind, CompareVersions(found, wanted));
    ThrowError({"Invalid comparison type: ", kind});
  }
  if (type == L"REG_MULTI_SZ") {
    const std::vector<std::wstring> found =
        GetRegistryMultiString(target.view, target.root, target.key_path, target.value_name);
    LogLine({"Registry value: ", NumberText(found.size()), " string(s)"});
    // The comma separates the wanted strings, so a single wanted string cannot itself contain one.
    const std::vector<std::wstring> wanted = Split(ExpandAllVariables(fieldvalue), L",");
    // Needs the same strings in the same order and number: a found list b, a does not match a
    // wanted "a,b".
    if (kind == L"match") return found == wanted;
    if (kind == L"contains") {
      // Each wanted item must equal some whole found string; order and additional found strings do
      // not matter. Found a, b, c contains "c,a" but not "a,d".
      return std::all_of(wanted.begin(), wanted.end(), [&](const std::wstring& item) {
        return std::find(found.begin(), found.end(), item) != found.end();
      });
    }
    // The version comparisons end here too, since a list of strings has no single order to test.
    ThrowError({"Invalid comparison type for REG_MULTI_SZ: ", kind});
  }
  ThrowError({"Unsupported registry type: ", type});
}
