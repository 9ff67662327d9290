// A link that opens an address or a file.
#pragma once

#include <string>

#include "config/control.h"

class ControlHyperlink : public ControlText {
 public:
  ControlHyperlink() : ControlText(ControlTypeHyperlink) {}

  // Reads `uri` (unexpanded), then the text, font and common attributes.
  void Load(const TiXmlElement* element) override;
  // "'hyperlink' control, uri=<expanded uri>, " + the text and position.
  std::wstring ToString() const override;

  std::wstring uri;
};
