/*
 * Maps the type text of a control element to a new object of the matching class, returned through
 * the common base; the caller still has to load it.
 */
#include "config/control_factory.h"

#include <memory>

#include "config/control_browse.h"
#include "config/control_checkbox.h"
#include "config/control_edit.h"
#include "config/control_hyperlink.h"
#include "config/control_image.h"
#include "config/control_label.h"
#include "config/control_license.h"
#include "platform/error.h"

shared_any<Control> CreateControl(const std::wstring& type) {
  if (type == L"label") return MakeAs<Control, ControlLabel>();
  if (type == L"edit") return MakeAs<Control, ControlEdit>();
  if (type == L"checkbox") return MakeAs<Control, ControlCheckBox>();
  if (type == L"browse") return MakeAs<Control, ControlBrowse>();
  if (type == L"license") return MakeAs<Control, ControlLicense>();
  if (type == L"hyperlink") return MakeAs<Control, ControlHyperlink>();
  if (type == L"image") return MakeAs<Control, ControlImage>();
  // Matching is exact, so "Label" or an empty type ends here.
  ThrowError({"Unsupported control type: ", type});
}
