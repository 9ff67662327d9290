/*
 * Builds a path field out of a static container holding an edit box, a push button and a tooltip
 * for the button. A click on the button reaches the container's WindowProc, which runs Browse;
 * that shows a folder or file dialog and writes the choice back into the edit. Style bits, button
 * text and font are also kept in members, and changing one of them ends in Layout, which places
 * the edit and the button. Style bits set before Create are only stored, and Create applies them
 * once the windows exist.
 */
#include "ui/browse_ctrl.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/text.h"
#include "ui/dpi.h"

namespace {

// The buffer of the open-file dialog: room for long paths and several names.
const size_t kFileBufferSize = 32768;

// For a child window the menu parameter of CreateWindowExW carries the control's id, which
// WM_COMMAND later delivers in LOWORD(wparam). The cast through INT_PTR widens the int to pointer
// size first.
HMENU ChildId(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

}  // namespace

// Detaches before any window goes, so that messages sent during destruction no longer reach this
// object. The container goes last because destroying it would take its children and the tooltip it
// owns along, leaving their handles stale.
CBrowseCtrl::~CBrowseCtrl() {
  Detach();
  tooltip_.reset();
  button_.reset();
  edit_.reset();
  container_.reset();
}

void CBrowseCtrl::Create(const RECT& rect, HWND parent) {
  // The container takes the control's place among the dialog's children and hears the
  // button's clicks; tab and arrow keys reach the inner controls.
  container_.reset(CreateWindowOrThrow(WS_EX_CONTROLPARENT, L"Static", std::wstring(),
                                       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, nullptr));
  // The inner controls start empty; the Layout at the end of SetStyleBits gives them their real
  // places.
  const RECT none = {0, 0, 0, 0};
  edit_.reset(CreateWindowOrThrow(WS_EX_CLIENTEDGE, L"Edit", std::wstring(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, none,
                                  container_.get(), ChildId(kEditId)));
  button_.reset(CreateWindowOrThrow(0, L"Button", std::wstring(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                    none, container_.get(), ChildId(kButtonId)));
  tooltip_.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, container_.get(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr));
  // The control works without its tooltip, so a failed creation is not an error here.
  if (tooltip_.get()) {
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId the button's window handle instead of a number, and TTF_SUBCLASS lets
    // the tooltip watch the button's mouse messages without any relaying here.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = container_.get();
    tool.uId = reinterpret_cast<UINT_PTR>(button_.get());
    tool.lpszText = const_cast<wchar_t*>(tooltip_text_.c_str());
    SendMessageW(tooltip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // Must precede SetStyleBits, whose Layout measures through the attached window.
  Attach(container_.get());
  SetStyleBits(style_bits_);
}

void CBrowseCtrl::SetStyleBits(DWORD bits) {
  style_bits_ = bits;
  if (!edit_.get()) return;
  SendMessageW(edit_.get(), EM_SETREADONLY, (bits & kEditable) ? FALSE : TRUE, 0);
  Window button(button_.get());
  // BS_FLAT is cleared first so that a call without kButtonFlat also undoes an earlier one.
  LONG_PTR style = button.GetStyle() & ~static_cast<LONG_PTR>(BS_FLAT);
  if (bits & kButtonFlat) style |= BS_FLAT;
  button.SetStyle(style);
  // The icon button shows an ellipsis: the picture is ours to choose.
  button.SetText((bits & kButtonIcon) ? std::wstring(L"...") : button_text_);
  Layout();
}

// While kButtonIcon is set the text is only remembered; the button shows it once SetStyleBits
// clears that bit.
void CBrowseCtrl::SetButtonText(const std::wstring& text) {
  button_text_ = text;
  if (button_.get() && !(style_bits_ & kButtonIcon)) Window(button_.get()).SetText(text);
  Layout();
}

void CBrowseCtrl::SetPath(const std::wstring& path) {
  path_ = path;
  Window(edit_.get()).SetText(path);
}

// The edit's text wins once it exists, since with kEditable the user may have typed over the last
// path set.
std::wstring CBrowseCtrl::GetPath() const { return edit_.get() ? Window(edit_.get()).GetText() : path_; }

void CBrowseCtrl::SetFont(HFONT font) {
  font_ = font;
  Window(edit_.get()).SetFont(font);
  Window(button_.get()).SetFont(font);
  // The button's width follows its caption, so a new font can move both controls.
  Layout();
}

// Disabling the container alone would block input but leave the inner controls looking enabled.
void CBrowseCtrl::Enable(bool enable) {
  window().Enable(enable);
  Window(edit_.get()).Enable(enable);
  Window(button_.get()).Enable(enable);
}

// Splits the client width between button and edit. With a client of 300 by 24, padding 16, gap 2
// and a caption 50 wide, the button gets max(24, 66) = 66 and the edit 300 - 66 - 2 = 232. The
// button then starts at 234, or with kButtonLeft at 0 and the edit at 68.
void CBrowseCtrl::Layout() {
  if (!container_.get() || !button_.get()) return;
  const RECT client = window().GetClientRect();
  const int height = client.bottom - client.top;
  const UINT dpi = WindowDpi(hwnd());
  const int padding = ScaleForDpi(16, dpi);  // around the button's caption
  const int gap = ScaleForDpi(2, dpi);       // between the edit and the button
  // An icon button stays square; a caption can only widen it.
  int button_width = height;
  if (!(style_bits_ & kButtonIcon)) {
    const std::wstring text = Window(button_.get()).GetText();
    HDC dc = GetDC(button_.get());
    // A fresh device context holds the system font, so the button's own must be selected for the
    // measurement to match what is drawn.
    HGDIOBJ previous = SelectObject(dc, font_ ? font_ : Window(button_.get()).GetFont());
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(button_.get(), dc);
    button_width = std::max<int>(height, size.cx + padding);
  }
  // A long caption takes at most half of the width.
  button_width = std::min<int>(button_width, client.right / 2);
  const int edit_width = client.right - button_width - gap;
  const bool left = (style_bits_ & kButtonLeft) != 0;
  const int button_x = left ? 0 : edit_width + gap;
  const int edit_x = left ? button_width + gap : 0;
  MoveWindow(button_.get(), button_x, 0, button_width, height, TRUE);
  MoveWindow(edit_.get(), edit_x, 0, edit_width, height, TRUE);
}

bool CBrowseCtrl::BrowseFolder(std::wstring& chosen) const {
  BROWSEINFOW info = {};
  info.hwndOwner = GetParent(hwnd());
  info.lpszTitle = folder_prompt_.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = SHBrowseForFolderW(&info);
  // Null when the user cancels; chosen then keeps its value.
  if (!list) return false;
  std::vector<wchar_t> buffer(kFileBufferSize);
  const bool found = SHGetPathFromIDListW(list, buffer.data()) != FALSE;
  // The shell allocated the item list and leaves freeing it to the caller.
  CoTaskMemFree(list);
  if (found) chosen = buffer.data();
  return found;
}

bool CBrowseCtrl::BrowseFile(std::wstring& chosen) const {
  // The dialog wants the pairs separated by NULs.
  std::wstring filter = filter_;
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  // The list must end with two NULs: "Text|*.txt" becomes Text, NUL, *.txt, NUL, and c_str
  // supplies the second one.
  filter.push_back(L'\0');
  std::vector<wchar_t> buffer(kFileBufferSize);
  const std::wstring current = GetPath();
  // The dialog opens with the current path filled in. Copying at most size - 1 characters keeps
  // the zeroed last element as terminator.
  std::copy_n(current.begin(), std::min(current.size(), buffer.size() - 1), buffer.begin());
  OPENFILENAMEW name = {};
  name.lStructSize = sizeof(name);
  name.hwndOwner = GetParent(hwnd());
  name.lpstrFilter = filter.c_str();
  name.lpstrFile = buffer.data();
  name.nMaxFile = static_cast<DWORD>(buffer.size());
  // With a null extension the dialog appends nothing to a name typed without one.
  name.lpstrDefExt = default_extension_.empty() ? nullptr : default_extension_.c_str();
  name.Flags = file_flags_;
  // comdlg32.dll (and the printing DLLs it brings) only for a run that shows the dialog.
  static const DllFunction<decltype(GetOpenFileNameW)> open_file{L"comdlg32.dll", "GetOpenFileNameW"};
  if (!open_file.GetAddress()) {
    ThrowError(FormatErrorText(HResultFromWin32(ERROR_PROC_NOT_FOUND), L"comdlg32.dll GetOpenFileNameW"));
  }
  // False stands for a cancel as well as for a failure of the dialog; chosen is untouched in both
  // cases.
  if (!open_file.GetAddress()(&name)) return false;
  chosen = buffer.data();
  return true;
}

void CBrowseCtrl::Browse() {
  std::wstring chosen;
  const bool ok = (style_bits_ & kFolders) ? BrowseFolder(chosen) : BrowseFile(chosen);
  if (!ok) return;
  SetPath(chosen);
  // Selects the whole path and scrolls to the caret, so that the end of a long path is in view.
  SendMessageW(edit_.get(), EM_SETSEL, 0, -1);
  SendMessageW(edit_.get(), EM_SCROLLCARET, 0, 0);
}

LRESULT CBrowseCtrl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && LOWORD(wparam) == kButtonId && HIWORD(wparam) == BN_CLICKED) {
    Browse();
    return 0;
  }
  // WM_SIZE still goes on to DefaultProc after the inner controls have been placed.
  if (message == WM_SIZE) Layout();
  return DefaultProc(message, wparam, lparam);
}
