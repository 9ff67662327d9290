#include "config/control.h"

#include <tinyxml.h>

#include <memory>

#include "config/installed_check_operator.h"
#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

ControlCheck ControlCheckFromName(const std::wstring& text) {
  if (text == L"enabled") return ControlCheckEnabled;
  if (text == L"display") return ControlCheckDisplay;
  if (text == L"both") return ControlCheckBoth;
  ThrowError({"Invalid control check value '", text, "'"});
}

void Control::Load(const TiXmlElement* element) {
  // Unlike the subclasses' own booleans these were never expanded: "#X" is an error here.
  static constexpr AttributeRead kReads[] = {
      {"position", &Control::position},
      {"enabled", &Control::enabled, kAsWritten},
      {"display_install", &Control::display_install, kAsWritten},
      {"display_uninstall", &Control::display_uninstall, kAsWritten},
  };
  ReadAttributes(element, *this, kReads);
  check = ControlCheckFromName(XmlAttribute(element, "check"));
  has_value_disabled = ParseBool(XmlAttribute(element, "has_value_disabled"), false);

  installedchecks.clear();
  for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    shared_any<InstalledCheck> installed_check = LoadInstalledCheck(child);
    if (!installed_check) ThrowError({"Unexpected node '", XmlName(child), "'"});
    installedchecks.push_back(installed_check);
  }
  LogLine({"Loaded ", ToString()});
}

std::wstring Control::ToString() const { return position.ToString(); }

// An empty list holds, so a control without checks depends on its own flags alone.
bool Control::InstalledChecksHold() const {
  for (const auto& installed_check : installedchecks) {
    if (!installed_check->IsInstalled()) return false;
  }
  return true;
}

bool Control::IsEnabled() const {
  if (check == ControlCheckDisplay) return enabled;
  // The checks are evaluated even when enabled is false.
  return InstalledChecksHold() && enabled;
}

bool Control::IsDisplayed() const {
  // Any sequence other than uninstall uses display_install.
  const bool shown_in_sequence = Session().sequence == SequenceUninstall ? display_uninstall : display_install;
  if (!shown_in_sequence) return false;
  // In this mode a failing check disables the control but leaves it visible.
  if (check == ControlCheckEnabled) return true;
  return InstalledChecksHold();
}

void ControlText::Load(const TiXmlElement* element) {
  ReadAttribute(element, "text", text);
  ReadAttribute(element, "font_name", font_name);
  // Expanded before parsing, so the size may come from a variable.
  font_size = ParseInt(ExpandAllVariables(XmlAttribute(element, "font_size")));
  Control::Load(element);
}

std::wstring ControlText::ToString() const {
  return Concat({"text='", ShownText(), "', font=", ExpandAllVariables(font_name), " (", NumberText(font_size),
                 " pt.), ", Control::ToString()});
}

// Expanding a typed value would alter any variable syntax the user entered.
std::wstring ControlText::ShownText() const { return text_is_value ? text : ExpandAllVariables(text); }
