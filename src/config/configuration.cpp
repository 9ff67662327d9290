#include "config/configuration.h"

#include "config/os_filter.h"
#include "config/xml_element.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/variables.h"

void Configuration::Load(const TiXmlElement* element) {
  ExpectNode(element, L"configuration");
  // Read in this order: a failure is placed at the last attribute read (document_reads.h).
  static constexpr AttributeRead kReads[] = {
      {"lcid_filter", &Configuration::lcid_filter},
      {"language_id", &Configuration::language_id},
      {"language", &Configuration::language},
      {"os_filter", &Configuration::os_filter},
      {"os_filter_min", &Configuration::os_filter_min, kOsCodeRead},
      {"os_filter_max", &Configuration::os_filter_max, kOsCodeRead},
      {"processor_architecture_filter", &Configuration::processor_architecture_filter},
      {"supports_install", &Configuration::supports_install, true},
      {"supports_uninstall", &Configuration::supports_uninstall, true},
  };
  ReadAttributes(element, *this, kReads);
}

bool Configuration::IsSupported(uint32_t lcid) const {
  if (!MatchLcidFilter(lcid, ExpandAllVariables(lcid_filter))) return false;
  if (!MatchProcessorArchitectureFilter(ExpandAllVariables(processor_architecture_filter), GetProcessorArchitecture()))
    return false;
  return MatchOsFilterRange(ExpandAllVariables(os_filter), os_filter_min, GetOperatingSystem(), os_filter_max);
}

std::wstring Configuration::GetLanguage() const {
  for (const std::wstring* text : {&language, &language_id, &lcid_filter}) {
    // Emptiness is tested after expansion, so a variable that expands to nothing falls through.
    // With language empty and language_id "1033", the result is "1033".
    std::wstring expanded = ExpandAllVariables(*text);
    if (!expanded.empty()) return expanded;
  }
  return NumberText(GetLcid(kLcidUser));
}

std::wstring Configuration::ToString(int /*indent*/) const {
  std::wstring text = Concat({", lang=", GetLanguage()});
  const std::wstring processor = ExpandAllVariables(processor_architecture_filter);
  if (!processor.empty()) text.append(L", pa=").append(processor);
  const std::wstring os = ExpandAllVariables(os_filter);
  if (!os.empty()) text.append(L", os=").append(os);
  // Unset bounds are left out of the listing, as are text filters that expand to nothing.
  if (os_filter_min != kOsNotSet) text.append(L", os_filter_min=").append(OsDescription(os_filter_min));
  if (os_filter_max != kOsNotSet) text.append(L", os_filter_max=").append(OsDescription(os_filter_max));
  return text;
}
