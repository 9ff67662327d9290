// User-defined controls of an install configuration: the model only (attributes, the
// listing text and the two decisions the main dialog asks of a control). The windows
// that show a control and yield its value belong to the user interface.
// Attributes are kept as read (wide text from UTF-8, unexpanded); texts are expanded
// when they are listed or used. Load throws std::exception (error.h) and leaves
// the control partly loaded; the caller drops it then, as the whole document fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/installed_check.h"
#include "config/position.h"
#include "config/xml_element.h"
#include "platform/shared_any.h"

class TiXmlElement;

// The control classes, one for each type, each in a file of its own (control_<type>.h).
class ControlBrowse;
class ControlCheckBox;
class ControlEdit;
class ControlHyperlink;
class ControlImage;
class ControlLabel;
class ControlLicense;

// The type number of each control class (a fixed type, as for every enumeration that
// holds numbers from outside).
enum ControlType : int32_t {
  ControlTypeLabel = 1,
  ControlTypeEdit = 2,
  ControlTypeCheckBox = 3,
  ControlTypeBrowse = 4,
  ControlTypeLicense = 5,
  ControlTypeHyperlink = 6,
  ControlTypeImage = 7,
};

// What a control's installed checks decide: its enabled state, whether it is shown, or both.
enum ControlCheck : int32_t {
  ControlCheckEnabled = 0,
  ControlCheckDisplay = 1,
  ControlCheckBoth = 2,
};

// "enabled", "display" or "both", compared exactly; anything else (empty included)
// throws "Invalid control check value '<text>'".
ControlCheck ControlCheckFromName(const std::wstring& text);

class Control : public AttributeModel {
 public:
  explicit Control(ControlType type) : type_(type) {}
  virtual ~Control() = default;

  // Reads `position`, `enabled`, `display_install`, `display_uninstall`, `check` and
  // `has_value_disabled` (booleans not expanded, empty is false), then the
  // `installedcheck` and `installedcheckoperator` children in document order (other
  // elements throw "Unexpected node '<name>'"; comments and text are skipped), and
  // finally logs "Loaded " + ToString(). Subclasses read their own attributes first
  // and then call their base's Load. Replaces any checks loaded before.
  virtual void Load(const TiXmlElement* element);
  // "left=<l>, top=<t>, width=<w>, height=<h>"; subclasses put their own text in front.
  virtual std::wstring ToString() const;

  // `enabled`, unless `check` makes the installed checks decide and one does not hold.
  // The checks are evaluated afresh, in order, stopping at the first that fails.
  bool IsEnabled() const;
  // False when the session's sequence does not display the control; otherwise true,
  // unless `check` makes the installed checks decide and one does not hold.
  bool IsDisplayed() const;

  ControlType type() const { return type_; }

  Position position;
  bool enabled = false;
  bool display_install = false;
  bool display_uninstall = false;
  ControlCheck check = ControlCheckEnabled;
  bool has_value_disabled = false;
  std::vector<shared_any<InstalledCheck>> installedchecks;

 private:
  bool InstalledChecksHold() const;

  ControlType type_;
};

// A control that shows text in a font of its own: every type but the image.
class ControlText : public Control {
 public:
  using Control::Control;

  // Reads `text` and `font_name` (unexpanded) and `font_size`, which is expanded and
  // must be a whole 32-bit number: empty throws "Missing number", other text
  // "Invalid number: <text>". Then the Control attributes and children.
  void Load(const TiXmlElement* element) override;
  // "text='<shown text>', font=<expanded font name> (<size> pt.), " + the position.
  std::wstring ToString() const override;
  // The text a window shows: the expanded `text`, or a given value as it is.
  std::wstring ShownText() const;

  std::wstring text;
  std::wstring font_name;
  int32_t font_size = 0;
  // Set when `text` holds a control value (given on the command line) rather than the
  // document's text: a value someone typed is shown and used exactly as typed.
  bool text_is_value = false;
};
