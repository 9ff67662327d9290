// A path field with a browse button: an inner edit and a push button inside a
// container window, and a tool tip over the button. The button opens the folder
// browser (style bit kFolders) or the open-file dialog; OK puts the choice into the
// path and the edit, Cancel leaves both as they were. Without kEditable the edit is
// read-only, so the path changes only through the button.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "ui/window.h"

class CBrowseCtrl : public SubclassedWindow {
 public:
  static const DWORD kButtonLeft = 0x01;
  static const DWORD kButtonIcon = 0x02;
  static const DWORD kButtonFlat = 0x04;
  static const DWORD kIcon1 = 0x08;
  static const DWORD kIcon2 = 0x10;
  static const DWORD kIcon3 = 0x20;
  static const DWORD kEditable = 0x40;
  static const DWORD kFolders = 0x80;

  static const int kEditId = 1;
  static const int kButtonId = 2;

  CBrowseCtrl() = default;
  ~CBrowseCtrl() override;

  // Creates the owned container, edit, button and tool tip; throws when it cannot.
  void Create(const RECT& rect, HWND parent);
  void SetStyleBits(DWORD bits);
  DWORD style_bits() const { return style_bits_; }
  void SetButtonText(const std::wstring& text);
  // Pairs of description and pattern, each ended by "|", the list by a second "|".
  void SetFileFilter(const std::wstring& filter) { filter_ = filter; }
  void SetDefaultExtension(const std::wstring& extension) { default_extension_ = extension; }
  void SetFileFlags(DWORD flags) { file_flags_ = flags; }
  DWORD file_flags() const { return file_flags_; }
  void SetPath(const std::wstring& path);
  // The path shown in the edit (what the user typed, when typing is allowed).
  std::wstring GetPath() const;
  void SetFont(HFONT font);
  void Enable(bool enable);
  HWND edit() const { return edit_.get(); }
  HWND button() const { return button_.get(); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void Layout();
  void Browse();
  bool BrowseFolder(std::wstring& chosen) const;
  bool BrowseFile(std::wstring& chosen) const;

  OwnedWindow container_;
  OwnedWindow edit_;
  OwnedWindow button_;
  OwnedWindow tooltip_;
  DWORD style_bits_ = kButtonIcon | kIcon1;
  std::wstring tooltip_text_ = L"Browse";
  std::wstring button_text_;
  std::wstring folder_prompt_ = L"Plseas select a folder from the list:";
  std::wstring filter_ = L"All Files (*.*)|*.*||";
  std::wstring default_extension_;
  DWORD file_flags_ = OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_ENABLESIZING | OFN_CREATEPROMPT;
  std::wstring path_;
  HFONT font_ = nullptr;
};
