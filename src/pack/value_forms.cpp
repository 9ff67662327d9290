#include "pack/value_forms.h"

#include <tinyxml.h>

#include <cstring>
#include <exception>

#include "config/document_reads.h"
#include "config/install_configuration.h"
#include "config/installed_check.h"
#include "config/os_filter.h"
#include "config/response_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/os_info.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"

namespace pack {
namespace {

// The version comparisons as the installed checks name them.
struct Comparisons : InstalledCheck {
  using InstalledCheck::IsVersionComparison;
};

std::wstring Attribute(const TiXmlElement& element, const char* name) { return Utf8ToWide(element.Attribute(name)); }
std::wstring Expanded(const TiXmlElement& element, const char* name) {
  return ExpandAllVariables(Attribute(element, name));
}

bool HasReference(const std::wstring& value) {
  return value.find_first_of(L"%#[") != std::wstring::npos;  // "@[" holds "[" too
}

// The message a parser ends with, or empty text when it takes the value.
template <typename Parse>
std::wstring Refusal(Parse parse) {
  try {
    parse();
    return std::wstring();
  } catch (const std::exception& error) {
    return ErrorText(error);
  }
}

bool IsExistenceTest(const std::wstring& comparison) {
  return comparison == L"exists" || comparison == L"key_exists" || comparison == L"value_exists";
}

// Each check takes the element and the value as the loader uses it (expanded where it
// expands it) and gives the refusal, or empty text.
using Check = std::wstring (*)(const TiXmlElement& element, const std::wstring& value);

std::wstring CheckBool(const TiXmlElement&, const std::wstring& value) {
  return Refusal([&] { ParseBool(value, false); });
}

std::wstring CheckNumber(const TiXmlElement&, const std::wstring& value) {
  return Refusal([&] { ParseInt(value); });
}

std::wstring CheckUiLevel(const TiXmlElement&, const std::wstring& value) {
  if (value.empty() || UILevelFromName(value) != InstallUILevelNotSet) return std::wstring();
  return Concat({"Invalid UI level: ", value, " (full, basic or silent; any other text leaves the level unset)"});
}

// Four numbers; the loader reads fewer as no position at all, and a number that ends in
// other text as far as its digits go, both without a word.
std::wstring CheckPosition(const TiXmlElement&, const std::wstring& value) {
  if (value.empty()) return std::wstring();
  const std::vector<std::wstring> pieces = Split(value, L",");
  bool valid = pieces.size() == 4;
  for (const std::wstring& piece : pieces) {
    valid = valid && Refusal([&] { ParseInt(Trim(piece)); }).empty();
  }
  if (valid) return std::wstring();
  return Concat({"Invalid position: ", value, " (left,top,width,height: four whole numbers)"});
}

std::wstring CheckLcidFilter(const TiXmlElement&, const std::wstring& value) {
  return Refusal([&] { MatchLcidFilter(0, value); });
}

std::wstring CheckProcessorFilter(const TiXmlElement&, const std::wstring& value) {
  // No machine has the unknown architecture, so the filter is read to its end.
  return Refusal([&] { MatchProcessorArchitectureFilter(value, kUnknownArchitecture); });
}

// The filter together with the element's bounds, which the load has already read.
std::wstring CheckOsFilter(const TiXmlElement& element, const std::wstring& value) {
  return Refusal([&] {
    MatchOsFilterRange(value, OsCodeFromName(Expanded(element, "os_filter_min")), kOsNotSet,
                       OsCodeFromName(Expanded(element, "os_filter_max")));
  });
}

std::wstring CheckDefaultButton(const TiXmlElement&, const std::wstring& value) {
  return Refusal([&] {
    InstallConfiguration configuration;
    configuration.dialog_default_button = value;
    configuration.GetDialogDefaultButton();
  });
}

// Unsigned decimal codes, each alone or after "!", and "all" and "none": the lists
// compare every other entry as text with the code's decimal text, so that it never matches.
std::wstring CheckReturnCodes(const TiXmlElement&, const std::wstring& value) {
  for (const std::wstring& entry : Split(value, L",")) {
    if (entry.empty() || entry == L"all" || entry == L"none") continue;
    const std::wstring code = entry[0] == L'!' ? entry.substr(1) : entry;
    uint64_t number = 0;
    if (code.size() > 10 || (code.size() > 1 && code[0] == L'0') || !ParseDecimal(code, number) ||
        number > 0xFFFFFFFFull) {
      return Concat({"Invalid return code '", entry, "' in '", value,
                     "': an entry is all, none, or an exit code in unsigned decimal (4294967295 for -1), ",
                     "alone or after !, with no blanks"});
    }
  }
  return std::wstring();
}

std::wstring CheckResponseFileFormat(const TiXmlElement&, const std::wstring& value) {
  if (value.empty()) return std::wstring();
  return Refusal([&] { ResponseFileFormatFromString(value); });
}

// A response file with a source and a target needs a format, in either sequence.
std::wstring CheckResponseFileOf(const TiXmlElement& element, const std::wstring& source, const char* target) {
  if (source.empty() || Attribute(element, target).empty() || !Attribute(element, "responsefile_format").empty()) {
    return std::wstring();
  }
  return Refusal([] { ResponseFileFormatFromString(std::wstring()); });
}
std::wstring CheckResponseFile(const TiXmlElement& element, const std::wstring& source) {
  return CheckResponseFileOf(element, source, "responsefile_target");
}
std::wstring CheckUninstallResponseFile(const TiXmlElement& element, const std::wstring& source) {
  return CheckResponseFileOf(element, source, "uninstall_responsefile_target");
}

std::wstring CheckRootKey(const TiXmlElement&, const std::wstring& value) {
  return Refusal([&] { RootKeyFromName(value); });
}

std::wstring CheckRegistryType(const TiXmlElement&, const std::wstring& value) {
  if (value == L"REG_DWORD" || value == L"REG_SZ" || value == L"REG_MULTI_SZ") return std::wstring();
  return Concat({"Unsupported registry type: ", value});
}

std::wstring CheckWowOption(const TiXmlElement&, const std::wstring& value) {
  for (const wchar_t* option : {L"WOW64_64", L"WOW64_32", L"NONE"}) {
    if (_wcsicmp(value.c_str(), option) == 0) return std::wstring();
  }
  return Concat({"Invalid WOW option '", value, "'"});
}

// What a value comparison asks of the registry check's type and field value.
std::wstring CheckRegistryComparison(const TiXmlElement& element, const std::wstring& kind) {
  if (IsExistenceTest(kind)) return std::wstring();
  std::wstring location = Expanded(element, "path");
  const std::wstring field = Expanded(element, "fieldname");
  if (!field.empty()) location.append(L"\\").append(field);
  const std::wstring raw_type = Attribute(element, "fieldtype");
  if (raw_type.empty()) return Concat({"Missing registry type for ", location});
  if (HasReference(raw_type)) return std::wstring();
  const std::wstring type = ExpandAllVariables(raw_type);
  if (type == L"REG_DWORD") {
    if (Attribute(element, "fieldvalue").empty()) return Concat({"Missing fieldvalue number for ", location});
    if (kind == L"match" || Comparisons::IsVersionComparison(kind, true)) return std::wstring();
  } else if (type == L"REG_SZ") {
    if (kind == L"match" || kind == L"contains" || Comparisons::IsVersionComparison(kind, true)) return std::wstring();
  } else if (type == L"REG_MULTI_SZ") {
    if (kind == L"match" || kind == L"contains") return std::wstring();
    return Concat({"Invalid comparison type for REG_MULTI_SZ: ", kind});
  } else {
    return std::wstring();  // the type's own check speaks
  }
  return Concat({"Invalid comparison type: ", kind});
}

// A REG_DWORD value compared with a number.
std::wstring CheckRegistryNumber(const TiXmlElement& element, const std::wstring& value) {
  if (Expanded(element, "fieldtype") != L"REG_DWORD" || IsExistenceTest(Expanded(element, "comparison"))) {
    return std::wstring();
  }
  return CheckNumber(element, value);
}

std::wstring CheckFileComparison(const TiXmlElement&, const std::wstring& kind) {
  if (kind == L"exists" || kind == L"match" || Comparisons::IsVersionComparison(kind, false)) return std::wstring();
  return Concat({"Invalid comparison type \"", kind, "\""});
}

// A version the comparison reads as one.
std::wstring CheckComparedVersion(const TiXmlElement& element, const std::wstring& value) {
  if (!Comparisons::IsVersionComparison(ExpandAllVariables(Attribute(element, "comparison")), false)) {
    return std::wstring();
  }
  return Refusal([&] { CompareVersions(value, value); });
}

std::wstring CheckIdType(const TiXmlElement&, const std::wstring& value) {
  if (value == L"productcode" || value == L"upgradecode") return std::wstring();
  return Concat({"Invalid id_type: ", value});
}

std::wstring CheckGuid(const TiXmlElement&, const std::wstring& value) {
  return Refusal([&] { GuidFromString(value); });
}

std::wstring CheckProductComparison(const TiXmlElement&, const std::wstring& kind) {
  if (kind == L"exists" || kind == L"match" || kind == L"contains" || Comparisons::IsVersionComparison(kind, false)) {
    return std::wstring();
  }
  return Concat({"Invalid comparison: ", kind});
}

std::wstring CheckOperator(const TiXmlElement&, const std::wstring& value) {
  if (value == L"And" || value == L"Or" || value == L"Not") return std::wstring();
  return Concat({"Invalid check operator \"", value, "\""});
}

// Where a rule applies: an element name, with ":" and the type for installed checks.
struct Rule {
  const char* element;
  const char* attribute;
  bool expanded;  // the loader expands the value: one with a reference waits for run time
  Check check;
};

const Rule kRules[] = {
    {"configurations", "ui_level", false, CheckUiLevel},
    {"configuration", "lcid_filter", true, CheckLcidFilter},
    {"configuration", "language_id", true, CheckNumber},
    {"configuration", "os_filter", true, CheckOsFilter},
    {"configuration", "processor_architecture_filter", true, CheckProcessorFilter},
    {"configuration", "dialog_default_button", true, CheckDefaultButton},
    {"configuration", "dialog_position", false, CheckPosition},
    {"configuration", "dialog_components_list_position", false, CheckPosition},
    {"configuration", "dialog_message_position", false, CheckPosition},
    {"configuration", "dialog_bitmap_position", false, CheckPosition},
    {"configuration", "dialog_otherinfo_link_position", false, CheckPosition},
    {"configuration", "dialog_osinfo_position", false, CheckPosition},
    {"configuration", "dialog_install_button_position", false, CheckPosition},
    {"configuration", "dialog_cancel_button_position", false, CheckPosition},
    {"configuration", "dialog_skip_button_position", false, CheckPosition},
    {"component", "os_filter_lcid", true, CheckLcidFilter},
    {"component", "os_filter", true, CheckOsFilter},
    {"component", "processor_architecture_filter", true, CheckProcessorFilter},
    {"component", "returncodes_success", true, CheckReturnCodes},
    {"component", "returncodes_reboot", true, CheckReturnCodes},
    {"component", "responsefile_format", true, CheckResponseFileFormat},
    {"component", "responsefile_source", false, CheckResponseFile},
    {"component", "uninstall_responsefile_source", false, CheckUninstallResponseFile},
    {"control", "position", false, CheckPosition},
    {"installedcheck:check_registry_value", "rootkey", true, CheckRootKey},
    {"installedcheck:check_registry_value", "fieldtype", true, CheckRegistryType},
    {"installedcheck:check_registry_value", "comparison", true, CheckRegistryComparison},
    {"installedcheck:check_registry_value", "fieldvalue", true, CheckRegistryNumber},
    {"installedcheck:check_registry_value", "wowoption", true, CheckWowOption},
    {"installedcheck:check_registry_value", "defaultvalue", true, CheckBool},
    {"installedcheck:check_file", "comparison", true, CheckFileComparison},
    {"installedcheck:check_file", "fileversion", true, CheckComparedVersion},
    {"installedcheck:check_file", "defaultvalue", true, CheckBool},
    {"installedcheck:check_product", "id_type", true, CheckIdType},
    {"installedcheck:check_product", "id", true, CheckGuid},
    {"installedcheck:check_product", "comparison", false, CheckProductComparison},
    {"installedcheck:check_product", "propertyvalue", true, CheckComparedVersion},
    {"installedcheck:check_product", "defaultvalue", true, CheckBool},
    {"installedcheckoperator", "type", true, CheckOperator},
};

std::string RuleKey(const TiXmlElement& element) {
  std::string key = element.Value();
  if (key == "installedcheck" && element.Attribute("type") != nullptr)
    key.append(":").append(element.Attribute("type"));
  return key;
}

void CheckAttribute(const TiXmlElement& element, const TiXmlAttribute& attribute, const Rule& rule,
                    std::vector<ValueProblem>& problems) {
  const std::wstring raw = Utf8ToWide(attribute.Value());
  if (rule.expanded && HasReference(raw)) return;
  const std::wstring message = rule.check(element, rule.expanded ? ExpandAllVariables(raw) : raw);
  if (message.empty()) return;
  problems.push_back(ValueProblem{attribute.Row(), attribute.Column(), Utf8ToWide(attribute.Name()),
                                  DescribeElement(&element), message});
}

}  // namespace

std::vector<ValueProblem> FindValueProblems(const TiXmlDocument& document) {
  std::vector<ValueProblem> problems;
  for (const auto& [element, reads] : RecordReads(document)) {
    if (!reads.loaded) continue;
    const std::string key = RuleKey(*element);
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      if (!WasRead(reads, attribute->Name())) continue;
      for (const Rule& rule : kRules) {
        if (key == rule.element && std::strcmp(rule.attribute, attribute->Name()) == 0) {
          CheckAttribute(*element, *attribute, rule, problems);
        }
      }
    }
  }
  return problems;
}

}  // namespace pack
