// A `configuration` element: one installation with the filters that decide on which
// machines (locale, processor, Windows version) it applies. The base of the install
// and reference configurations. Text attributes are kept as read and expanded when
// used, so every evaluation sees the machine as it is now; the operating-system bounds
// and the supports_* switches are expanded and converted once, at load.
#pragma once

#include <cstdint>
#include <string>

#include "config/xml_element.h"

class TiXmlElement;

// A fixed type: any number of it is a value ("Unexpected configuration type <n>").
enum ConfigurationType : int32_t {
  configuration_install = 1,
  configuration_reference = 2,
};

class Configuration : public AttributeModel {
 public:
  explicit Configuration(ConfigurationType type) : type(type) {}
  virtual ~Configuration() = default;

  // Reads the filter attributes; throws the name checks' messages, ParseBool's and
  // OsCodeFromName's. On a failure the attributes read so far stay set.
  virtual void Load(const TiXmlElement* element);
  // The locale, processor and operating-system filters, in this order, the first
  // failing one deciding; supports_install and supports_uninstall play no part.
  virtual bool IsSupported(uint32_t lcid) const;
  // The first non-empty of the expanded language, language_id and lcid_filter, else
  // the user's LCID in decimal: the text the language selector lists.
  virtual std::wstring GetLanguage() const;
  // ", lang=<language>" and the filters that are set, for the configuration listing.
  virtual std::wstring ToString(int indent) const;

  ConfigurationType type;
  std::wstring lcid_filter;
  std::wstring language_id;
  std::wstring language;
  std::wstring os_filter;
  int32_t os_filter_min = -1;
  int32_t os_filter_max = -1;
  std::wstring processor_architecture_filter;
  bool supports_install = true;
  bool supports_uninstall = true;
};
