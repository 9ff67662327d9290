// The windows of user-defined controls on the main dialog, made from their model
// (config/control_*.h). Each object owns its window (and picture) and destroys it
// when it goes; the fonts are the caller's and must outlive the windows. The values
// are read through ControlValue (control_value.h).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/control.h"
#include "platform/handles.h"
#include "ui/browse_ctrl.h"
#include "ui/control_value.h"
#include "ui/hyperlink_static.h"
#include "ui/window.h"

class ControlText;
struct Position;

// A plain child window of a control, owned.
class ControlWindow : public SubclassedWindow {
 public:
  ControlWindow() = default;
  ~ControlWindow() override;
  // Creates and owns the window; throws when it cannot be made.
  void Create(const wchar_t* class_name, const std::wstring& text, DWORD style, const RECT& rect, HWND parent,
              DWORD ex_style = 0);

 private:
  OwnedWindow owned_;
};

class ControlValueCheckBox : public ControlWindow, public ControlValue {
 public:
  // The checked and unchecked values are expanded here.
  explicit ControlValueCheckBox(const ControlCheckBox& control);
  std::wstring GetValue() override;

  std::wstring checked_value;
  std::wstring unchecked_value;
};

class ControlValueEdit : public ControlWindow, public ControlValue {
 public:
  explicit ControlValueEdit(const ControlEdit& control);
  std::wstring GetValue() override;
};

class ControlValueBrowse : public CBrowseCtrl, public ControlValue {
 public:
  explicit ControlValueBrowse(const ControlBrowse& control);
  std::wstring GetValue() override;
};

class ControlValueLicense : public ControlWindow, public ControlValue {
 public:
  // The accept message is expanded here.
  explicit ControlValueLicense(const ControlLicense& control);
  // "1" or "0"; at the full UI level an unchecked box throws the accept message.
  std::wstring GetValue() override;

  std::wstring accept_message;
};

// A bitmap static that keeps its picture alive.
class ControlImageWindow : public ControlWindow {
 public:
  void SetBitmap(BitmapHandle bitmap);

 private:
  BitmapHandle bitmap_;
};

// The rectangle of a control's position (pixels at 96 DPI) in the client area of
// |parent|, at the parent's DPI.
RECT ControlRect(const Position& position, HWND parent);
// The font of a text control: expanded font name, font_size points at |dpi| (the
// dialog's), normal weight, default character set.
FontHandle CreateControlFont(const ControlText& control, UINT dpi);

// The windows, created over |parent| with |font| and enabled per IsEnabled.
std::unique_ptr<ControlWindow> CreateLabelWindow(const ControlLabel& control, HWND parent, HFONT font);
std::unique_ptr<ControlValueCheckBox> CreateCheckBoxWindow(const ControlCheckBox& control, HWND parent, HFONT font);
std::unique_ptr<ControlValueEdit> CreateEditWindow(const ControlEdit& control, HWND parent, HFONT font);
std::unique_ptr<ControlValueBrowse> CreateBrowseWindow(const ControlBrowse& control, HWND parent, HFONT font);
// The license pair: the check box, and the hyperlink to the license file beside it.
std::unique_ptr<ControlValueLicense> CreateLicenseWindow(const ControlLicense& control, HWND parent, HFONT font);
std::unique_ptr<CHyperlinkStatic> CreateLicenseLink(const ControlLicense& control, HWND parent, HFONT font);
std::unique_ptr<CHyperlinkStatic> CreateHyperlinkWindow(const ControlHyperlink& control, HWND parent, HFONT font);
// The bitmap of the executable's "CUSTOM" resource named by the expanded resource_id,
// scaled from 96 DPI to the parent's.
std::unique_ptr<ControlImageWindow> CreateImageWindow(const ControlImage& control, HWND parent);
