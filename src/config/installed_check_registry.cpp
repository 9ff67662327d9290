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
  LogLine({L"Loaded 'registry' installed check '", ExpandAllVariables(rootkey), L"\\", ExpandAllVariables(path), L"\\",
           ExpandAllVariables(fieldname), L"'"});
}

InstalledCheckRegistry::Target InstalledCheckRegistry::Locate() const {
  Target target;
  target.key_path = ExpandAllVariables(path);
  target.value_name = ExpandAllVariables(fieldname);
  target.location = target.key_path;
  if (!target.value_name.empty()) {
    target.location += L"\\" + target.value_name;
    LogLine({L"Checking whether registry value '", target.location, L"' exists"});
  } else {
    LogLine({L"Checking whether registry key '", target.location, L"' exists"});
  }
  // Without an option the system is not asked: detection fails on systems it does
  // not know, and a check that names no view must not depend on it.
  if (!wowoption.empty() && GetOperatingSystem() >= kOsWindowsXp) {
    const std::wstring option = ExpandAllVariables(wowoption);
    if (_wcsicmp(option.c_str(), L"WOW64_64") == 0) {
      LogLine(L"Opening 64-bit registry view (KEY_WOW64_64KEY)");
      target.view = WowView64;
    } else if (_wcsicmp(option.c_str(), L"WOW64_32") == 0) {
      LogLine(L"Opening 32-bit registry view (KEY_WOW64_32KEY)");
      target.view = WowView32;
    } else if (_wcsicmp(option.c_str(), L"NONE") != 0) {
      ThrowError({L"Invalid WOW option '", option, L"'"});
    }
  }
  target.root = RootKeyFromName(ExpandAllVariables(rootkey));
  return target;
}

bool InstalledCheckRegistry::IsInstalled() const {
  std::wstring kind = ExpandAllVariables(comparison);
  if (kind == L"exists") kind = fieldname.empty() ? L"key_exists" : L"value_exists";
  if (kind == L"key_exists") {
    const Target target = Locate();
    const bool found = RegistryKeyExists(target.view, target.root, target.key_path);
    LogLine({L"Registry key '", target.location, L"' ", (found ? L"found" : L"not found")});
    return found;
  }
  if (kind == L"value_exists") {
    const Target target = Locate();
    const bool found = RegistryValueExists(target.view, target.root, target.key_path, target.value_name);
    LogLine({L"Registry value '", target.location, L"' ", (found ? L"found" : L"not found")});
    return found;
  }
  return CompareValue(Locate());
}

bool InstalledCheckRegistry::CompareValue(const Target& target) const {
  const std::wstring& location = target.location;
  if (!RegistryKeyExists(target.view, target.root, target.key_path)) {
    const bool result = DefaultValue(defaultvalue);
    LogLine({L"*** No registry key found: ", location, L", default value: ", BoolText(result)});
    return result;
  }
  if (!RegistryValueExists(target.view, target.root, target.key_path, target.value_name)) {
    const bool result = DefaultValue(defaultvalue);
    LogLine({L"*** No registry value found: ", location, L", default value: ", BoolText(result)});
    return result;
  }
  if (fieldtype.empty()) ThrowError({L"Missing registry type for ", location});

  const std::wstring type = ExpandAllVariables(fieldtype);
  const std::wstring kind = ExpandAllVariables(comparison);
  if (type == L"REG_DWORD") {
    if (fieldvalue.empty()) ThrowError({L"Missing fieldvalue number for ", location});
    const uint32_t found = GetRegistryDword(target.view, target.root, target.key_path, target.value_name);
    LogLine({L"Registry value: ", NumberText(found)});
    // Compared unsigned, so -1 stands for 0xFFFFFFFF.
    const uint32_t wanted = static_cast<uint32_t>(ParseInt(ExpandAllVariables(fieldvalue)));
    LogLine({L"Check value: ", NumberText(wanted)});
    const int order = found < wanted ? -1 : (found > wanted ? 1 : 0);
    if (kind == L"match") return order == 0;
    if (IsVersionComparison(kind, true)) return VersionOrderHolds(kind, order);
    ThrowError({L"Invalid comparison type: ", kind});
  }
  if (type == L"REG_SZ") {
    const std::wstring found = GetRegistryString(target.view, target.root, target.key_path, target.value_name);
    LogLine({L"Registry value: ", found});
    const std::wstring wanted = ExpandAllVariables(fieldvalue);
    if (kind == L"match") return found == wanted;
    if (kind == L"contains") return found.find(wanted) != std::wstring::npos;
    if (IsVersionComparison(kind, true)) return VersionOrderHolds(kind, CompareVersions(found, wanted));
    ThrowError({L"Invalid comparison type: ", kind});
  }
  if (type == L"REG_MULTI_SZ") {
    const std::vector<std::wstring> found =
        GetRegistryMultiString(target.view, target.root, target.key_path, target.value_name);
    LogLine({L"Registry value: ", NumberText(found.size()), L" string(s)"});
    const std::vector<std::wstring> wanted = Split(ExpandAllVariables(fieldvalue), L",");
    if (kind == L"match") return found == wanted;
    if (kind == L"contains") {
      return std::all_of(wanted.begin(), wanted.end(), [&](const std::wstring& item) {
        return std::find(found.begin(), found.end(), item) != found.end();
      });
    }
    ThrowError({L"Invalid comparison type for REG_MULTI_SZ: ", kind});
  }
  ThrowError({L"Unsupported registry type: ", type});
}
