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
  if (type == L"label") return std::make_shared<ControlLabel>();
  if (type == L"edit") return std::make_shared<ControlEdit>();
  if (type == L"checkbox") return std::make_shared<ControlCheckBox>();
  if (type == L"browse") return std::make_shared<ControlBrowse>();
  if (type == L"license") return std::make_shared<ControlLicense>();
  if (type == L"hyperlink") return std::make_shared<ControlHyperlink>();
  if (type == L"image") return std::make_shared<ControlImage>();
  ThrowError({L"Unsupported control type: ", type});
}
