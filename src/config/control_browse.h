// A path field with a browse button; the chosen path becomes the control value `id`.
#pragma once

#include <string>

#include "config/control.h"

class ControlBrowse : public ControlText {
 public:
  ControlBrowse() : ControlText(ControlTypeBrowse) {}

  // Reads `id`, `filter`, `button_text` (unexpanded) and the expanded booleans
  // `folders_only`, `must_exist`, `hide_readonly` (empty is true) and `allow_edit`
  // (empty is false), then the text, font and common attributes.
  void Load(const TiXmlElement* element) override;
  // "'browse' control, id=<expanded id>, " + the text and position.
  std::wstring ToString() const override;

  std::wstring id;
  std::wstring filter;
  std::wstring button_text;
  bool folders_only = true;
  bool must_exist = true;
  bool hide_readonly = true;
  bool allow_edit = false;
};
