#include "ui/control_windows.h"

#include "config/control_browse.h"
#include "config/control_checkbox.h"
#include "config/control_edit.h"
#include "config/control_hyperlink.h"
#include "config/control_image.h"
#include "config/control_label.h"
#include "config/control_license.h"
#include "platform/bitmap.h"
#include "platform/error.h"
#include "platform/resource_data.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"
#include "ui/dpi.h"

namespace {

// The license box is this wide (at 96 DPI); its link starts right of it.
const int kLicenseBoxWidth = 20;

const DWORD kChild = WS_CHILD | WS_VISIBLE;

void Finish(Window window, const Control& control, HFONT font) {
  // Without a font the window keeps the one it was created with.
  if (font) window.SetFont(font);
  window.Enable(control.IsEnabled());
}

}  // namespace

ControlValue::ControlValue(const Control& control)
    : has_value(control.IsEnabled() || control.has_value_disabled), displayed(control.IsDisplayed()) {}

ControlWindow::~ControlWindow() {
  // Detached while the window still exists, so that the messages of its destruction are not routed
  // into an object whose derived part is already gone.
  Detach();
  owned_.reset();
}

void ControlWindow::Create(const wchar_t* class_name, const std::wstring& text, DWORD style, const RECT& rect,
                           HWND parent, DWORD ex_style) {
  // Ownership is taken before attaching, so the window is released even if Attach throws.
  owned_.reset(CreateWindowOrThrow(ex_style, class_name, text, style, rect, parent, nullptr));
  Attach(owned_.get());
}

// Both values are expanded when the window is made; a variable that changes later does not alter
// what GetValue returns.
ControlValueCheckBox::ControlValueCheckBox(const ControlCheckBox& control)
    : ControlValue(control),
      checked_value(ExpandAllVariables(control.checked_value)),
      unchecked_value(ExpandAllVariables(control.unchecked_value)) {}

std::wstring ControlValueCheckBox::GetValue() { return Button(hwnd()).IsChecked() ? checked_value : unchecked_value; }

ControlValueEdit::ControlValueEdit(const ControlEdit& control) : ControlValue(control) {}

std::wstring ControlValueEdit::GetValue() { return window().GetText(); }

ControlValueBrowse::ControlValueBrowse(const ControlBrowse& control) : ControlValue(control) {}

std::wstring ControlValueBrowse::GetValue() { return GetPath(); }

ControlValueLicense::ControlValueLicense(const ControlLicense& control)
    : ControlValue(control), accept_message(ExpandAllVariables(control.accept_message)) {}

std::wstring ControlValueLicense::GetValue() {
  const bool checked = Button(hwnd()).IsChecked();
  // An unticked box stops the caller with the accept message, except where IsBasicOrSilent answers
  // true: there it yields "0". A ticked box yields "1" in either case.
  if (!IsBasicOrSilent() && !checked) ThrowError(accept_message);
  return checked ? L"1" : L"0";
}

void ControlImageWindow::SetBitmap(BitmapHandle bitmap) {
  // The static control uses the bitmap without taking it over, so the handle stays in this object
  // for as long as the window shows it.
  bitmap_ = std::move(bitmap);
  window().Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_.get()));
}

RECT ControlRect(const Position& position, HWND parent) {
  const Position scaled = ScalePosition(position, WindowDpi(parent));
  // Width and height are scaled by themselves and then added to the scaled corner: left 10 and
  // width 100 at 144 DPI give 15 and 150, so the right edge is 165.
  return {scaled.left, scaled.top, scaled.left + scaled.width, scaled.top + scaled.height};
}

FontHandle CreateControlFont(const ControlText& control, UINT dpi) {
  const std::wstring name = ExpandAllVariables(control.font_name);
  // A negative height asks for the character height without internal leading. Points become pixels
  // by dpi / 72: size 9 gives -12 at 96 DPI and -18 at 144. An unknown font name is no error, as
  // Windows then picks a similar font.
  FontHandle font(CreateFontW(-MulDiv(control.font_size, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                              FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_DONTCARE, name.c_str()));
  if (!font) ThrowLastError({"CreateFont"});
  return font;
}

std::unique_ptr<ControlWindow> CreateLabelWindow(const ControlLabel& control, HWND parent, HFONT font) {
  auto window = std::make_unique<ControlWindow>();
  // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
  window->Create(L"Static", ExpandAllVariables(control.text), kChild | WS_TABSTOP | SS_NOPREFIX,
                 ControlRect(control.position, parent), parent);
  Finish(window->window(), control, font);
  return window;
}

std::unique_ptr<ControlValueCheckBox> CreateCheckBoxWindow(const ControlCheckBox& control, HWND parent, HFONT font) {
  auto window = std::make_unique<ControlValueCheckBox>(control);
  // An automatic check box changes its own mark when clicked, so GetValue can simply ask the
  // window.
  window->Create(L"Button", ExpandAllVariables(control.text), kChild | WS_TABSTOP | BS_AUTOCHECKBOX,
                 ControlRect(control.position, parent), parent);
  Button(window->hwnd()).SetCheck(control.checked);
  Finish(window->window(), control, font);
  return window;
}

std::unique_ptr<ControlValueEdit> CreateEditWindow(const ControlEdit& control, HWND parent, HFONT font) {
  auto window = std::make_unique<ControlValueEdit>(control);
  window->Create(L"Edit", control.ShownText(), kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                 ControlRect(control.position, parent), parent);
  Finish(window->window(), control, font);
  return window;
}

std::unique_ptr<ControlValueBrowse> CreateBrowseWindow(const ControlBrowse& control, HWND parent, HFONT font) {
  auto window = std::make_unique<ControlValueBrowse>(control);
  window->Create(ControlRect(control.position, parent), parent);
  // Starting from 0x0A (icon button, first icon), a button text clears the icon bit and leaves
  // 0x08. Without a text the first icon gives way to the third, 0x22, and allow_edit makes that
  // 0x62.
  DWORD bits = window->style_bits();
  if (!control.button_text.empty()) {
    bits &= ~CBrowseCtrl::kButtonIcon;
    window->SetButtonText(ExpandAllVariables(control.button_text));
  } else {
    bits &= ~(CBrowseCtrl::kIcon1 | CBrowseCtrl::kIcon2);
    bits |= CBrowseCtrl::kButtonIcon | CBrowseCtrl::kIcon3;
  }
  if (control.allow_edit) bits |= CBrowseCtrl::kEditable;
  if (control.folders_only) bits |= CBrowseCtrl::kFolders;
  window->SetStyleBits(bits);
  // An empty filter keeps the control's own default, which lists all files.
  if (!control.filter.empty()) window->SetFileFilter(ExpandAllVariables(control.filter));
  // Built from nothing rather than from the control's default flags, which drops multiple
  // selection, so the dialog yields a single path.
  DWORD flags = OFN_EXPLORER;
  if (control.must_exist) flags |= OFN_FILEMUSTEXIST;
  if (control.hide_readonly) flags |= OFN_HIDEREADONLY;
  window->SetFileFlags(flags);
  window->SetDefaultExtension(std::wstring());
  // The control's text is the initial path: a value given on the command line arrives
  // there, and the caption is button_text's alone.
  window->SetPath(control.ShownText());
  if (font) window->SetFont(font);
  window->Enable(control.IsEnabled());
  return window;
}

std::unique_ptr<ControlValueLicense> CreateLicenseWindow(const ControlLicense& control, HWND parent, HFONT font) {
  auto window = std::make_unique<ControlValueLicense>(control);
  RECT rect = ControlRect(control.position, parent);
  // The configured rectangle is shared by two windows: with left 10 and width 200 at 96 DPI the
  // box covers 10 to 30 and the link from CreateLicenseLink 30 to 210. Both must use the same
  // width constant or they overlap or leave a gap.
  rect.right = rect.left + ScaleForDpi(kLicenseBoxWidth, WindowDpi(parent));
  window->Create(L"Button", std::wstring(), kChild | WS_TABSTOP | BS_AUTOCHECKBOX, rect, parent);
  Button(window->hwnd()).SetCheck(control.accepted);
  Finish(window->window(), control, font);
  return window;
}

std::unique_ptr<CHyperlinkStatic> CreateLicenseLink(const ControlLicense& control, HWND parent, HFONT font) {
  auto link = std::make_unique<CHyperlinkStatic>();
  RECT rect = ControlRect(control.position, parent);
  rect.left += ScaleForDpi(kLicenseBoxWidth, WindowDpi(parent));
  link->Create(ExpandAllVariables(control.text), kChild, rect, parent);
  // The driver wrote the license there: the path is expanded already, and a second
  // expansion would read the folder's own name as references.
  link->SetLinkTarget(control.license_file);
  link->SetFont(font);
  link->window().Enable(control.IsEnabled());
  return link;
}

std::unique_ptr<CHyperlinkStatic> CreateHyperlinkWindow(const ControlHyperlink& control, HWND parent, HFONT font) {
  auto link = std::make_unique<CHyperlinkStatic>();
  link->Create(ExpandAllVariables(control.text), kChild, ControlRect(control.position, parent), parent);
  link->SetLinkTarget(ExpandAllVariables(control.uri));
  link->SetFont(font);
  link->window().Enable(control.IsEnabled());
  return link;
}

std::unique_ptr<ControlImageWindow> CreateImageWindow(const ControlImage& control, HWND parent) {
  auto window = std::make_unique<ControlImageWindow>();
  DWORD style = kChild | SS_BITMAP;
  // With this style the window keeps its configured size and centres the bitmap; without it a
  // bitmap static resizes itself to the image.
  if (control.center) style |= SS_CENTERIMAGE;
  window->Create(L"Static", std::wstring(), style, ControlRect(control.position, parent), parent);
  const std::wstring name = ExpandAllVariables(control.resource_id);
  // The window already exists here; if loading throws, the unique pointer destroys it on the way
  // out.
  BitmapHandle bitmap = LoadBitmapData(LoadResourceData(nullptr, L"CUSTOM", name));
  window->SetBitmap(ScaleBitmapForDpi(std::move(bitmap), WindowDpi(parent)));
  window->window().Enable(control.IsEnabled());
  return window;
}
