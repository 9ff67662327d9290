// A license text with an acceptance box; the text comes from a resource or a file.
#pragma once

#include <string>

#include "config/control.h"

class ControlLicense : public ControlText {
 public:
  ControlLicense() : ControlText(ControlTypeLicense) {}

  // Reads `resource_id`, `license_file`, `accept_message` (unexpanded) and `accepted`
  // (expanded; empty is false), then the text, font and common attributes.
  void Load(const TiXmlElement* element) override;
  // "'license' control, " + the text and position.
  std::wstring ToString() const override;

  std::wstring resource_id;
  std::wstring license_file;
  std::wstring accept_message;
  bool accepted = false;
};
