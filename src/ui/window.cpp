#include "ui/window.h"

#include <commctrl.h>

#include <vector>

#include "platform/common_controls.h"
#include "platform/error.h"
#include "platform/text.h"

namespace {

// Runs a handler; an escaping exception goes to the dialog around |hwnd|.
template <typename Call>
bool Guarded(HWND hwnd, Call call) {
  try {
    return call();
  } catch (...) {
    // The exception is kept as an exception_ptr because it must not unwind through the platform's
    // frames that lie between this handler and DoModal.
    if (Dialog* dialog = Dialog::FromHandle(hwnd)) dialog->ReportError(std::current_exception());
    // False also reads as "not handled", so after a failure DialogProc leaves the message to the
    // platform's default.
    return false;
  }
}

// The control a parent-side message is about, when that message names one.
HWND ControlOfMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DRAWITEM:
      return reinterpret_cast<DRAWITEMSTRUCT*>(lparam)->hwndItem;
    case WM_MEASUREITEM:
      // This message carries the control's id but no window handle, so the id is looked up among
      // the dialog's children.
      return GetDlgItem(dialog, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->CtlID));
    case WM_COMMAND:
      // Zero for menu and accelerator commands, which therefore skip reflection and go straight to
      // OnCommand.
      return reinterpret_cast<HWND>(lparam);
    case WM_NOTIFY:
      return reinterpret_cast<NMHDR*>(lparam)->hwndFrom;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return reinterpret_cast<HWND>(lparam);
    default:
      return nullptr;
  }
  (void)wparam;
}

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
  // For WM_CTLCOLORSTATIC the platform takes the procedure's return value itself as the brush. For
  // WM_NOTIFY it reads TRUE as "handled" and fetches the answer from DWLP_MSGRESULT. A brush
  // answered the second way would arrive as plain 1.
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- Window -------------------------------------------------------------------------

std::wstring Window::GetText() const {
  if (!hwnd_) return std::wstring();
  int length = GetWindowTextLengthW(hwnd_);
  // The length leaves out the terminator: "abc" gives 3 and needs a buffer of 4.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  int copied = GetWindowTextW(hwnd_, buffer.data(), length + 1);
  // The reported length may be larger than the real text, so the count actually copied decides the
  // size of the string.
  return std::wstring(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

void Window::SetText(const std::wstring& text) const {
  if (hwnd_) SetWindowTextW(hwnd_, text.c_str());
}

void Window::Enable(bool enable) const {
  if (hwnd_) EnableWindow(hwnd_, enable ? TRUE : FALSE);
}

bool Window::IsEnabled() const { return hwnd_ && IsWindowEnabled(hwnd_); }

void Window::Show(bool show) const {
  if (hwnd_) ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE);
}

bool Window::IsVisible() const { return hwnd_ && IsWindowVisible(hwnd_); }

int Window::id() const { return hwnd_ ? GetDlgCtrlID(hwnd_) : 0; }

// An unknown id gives an empty view, so calls can be chained without a test in between.
Window Window::Item(int id) const { return Window(hwnd_ ? GetDlgItem(hwnd_, id) : nullptr); }

// An empty view answers 0, which for some messages is a meaningful value; callers for whom 0 would
// mislead test hwnd_ themselves, as GetCurSel does.
LRESULT Window::Send(UINT message, WPARAM wparam, LPARAM lparam) const {
  return hwnd_ ? SendMessageW(hwnd_, message, wparam, lparam) : 0;
}

bool Window::Post(UINT message, WPARAM wparam, LPARAM lparam) const {
  return hwnd_ && ::PostMessageW(hwnd_, message, wparam, lparam);
}

// The control keeps the handle and not a copy, so the font must live as long as the control uses
// it.
void Window::SetFont(HFONT font, bool redraw) const {
  Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

HFONT Window::GetFont() const { return reinterpret_cast<HFONT>(Send(WM_GETFONT)); }

void Window::SetIcons(HICON icon) const {
  Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void Window::SetFocus() const {
  if (hwnd_) ::SetFocus(hwnd_);
}

void Window::Invalidate(bool erase) const {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, erase ? TRUE : FALSE);
}

LONG_PTR Window::GetStyle() const { return hwnd_ ? GetWindowLongPtrW(hwnd_, GWL_STYLE) : 0; }

// Replaces the whole style word; start from GetStyle to keep the bits that should not change.
void Window::SetStyle(LONG_PTR style) const {
  if (hwnd_) SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
}

RECT Window::GetClientRect() const {
  RECT rect = {};
  if (hwnd_) ::GetClientRect(hwnd_, &rect);
  return rect;
}

RECT Window::GetPlacement() const {
  RECT rect = {};
  if (!hwnd_) return rect;
  GetWindowRect(hwnd_, &rect);
  // For a top-level window GetParent can answer the owner, whose client area is not what the
  // placement is relative to, so only WS_CHILD windows are mapped.
  HWND parent = (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd_) : nullptr;
  // The RECT is passed as its two corner points. With the parent's client area starting at (100,
  // 200) on the screen, a corner at (110, 220) becomes (10, 20).
  if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Takes the coordinates GetPlacement returns, so a rectangle can be read, changed and written
// back. MoveWindow wants a size: left 10 and right 110 give a width of 100.
void Window::SetPlacement(const RECT& rect, bool repaint) const {
  if (hwnd_) MoveWindow(hwnd_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

// --- Controls -------------------------------------------------------------------------

bool Button::IsChecked() const { return Send(BM_GETCHECK) == BST_CHECKED; }

void Button::SetCheck(bool checked) const { Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }

void Button::SetDefaultStyle(bool is_default) const {
  Send(BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

int ComboBox::AddString(const std::wstring& text, LPARAM data) const {
  LRESULT index = Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // Both failure answers, CB_ERR (-1) and CB_ERRSPACE (-2), are negative.
  if (index < 0) ThrowError({"Error adding '", text, "'"});
  // The data goes to the index the control answered, since a sorted list may put the entry
  // anywhere. For the same reason an index kept from an earlier call can be shifted by a later
  // one.
  Send(CB_SETITEMDATA, static_cast<WPARAM>(index), data);
  return static_cast<int>(index);
}

int ComboBox::GetCount() const { return static_cast<int>(Send(CB_GETCOUNT)); }
// Without the test an empty view would answer 0, which means that the first entry is selected.
int ComboBox::GetCurSel() const { return hwnd_ ? static_cast<int>(Send(CB_GETCURSEL)) : CB_ERR; }
void ComboBox::SetCurSel(int index) const { Send(CB_SETCURSEL, static_cast<WPARAM>(index)); }
LPARAM ComboBox::GetItemData(int index) const { return Send(CB_GETITEMDATA, static_cast<WPARAM>(index)); }
void ComboBox::ResetContent() const { Send(CB_RESETCONTENT); }

std::wstring ComboBox::GetItemText(int index) const {
  LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  // An invalid index answers CB_ERR, so it reads as empty text just like an entry without any.
  if (length <= 0) return std::wstring();
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  return std::wstring(buffer.data());
}

int ListBox::AddString(const std::wstring& text, LPARAM data) const {
  // In a sorted list box the answer is the place the item was sorted into, not necessarily the
  // end.
  LRESULT index = Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (index < 0) ThrowError({"Error adding '", text, "'"});
  // A new item's data is 0 already.
  if (data != 0) Send(LB_SETITEMDATA, static_cast<WPARAM>(index), data);
  return static_cast<int>(index);
}

int ListBox::GetCount() const { return static_cast<int>(Send(LB_GETCOUNT)); }
int ListBox::GetCurSel() const { return hwnd_ ? static_cast<int>(Send(LB_GETCURSEL)) : LB_ERR; }
void ListBox::SetCurSel(int index) const { Send(LB_SETCURSEL, static_cast<WPARAM>(index)); }
LPARAM ListBox::GetItemData(int index) const { return Send(LB_GETITEMDATA, static_cast<WPARAM>(index)); }
void ListBox::ResetContent() const { Send(LB_RESETCONTENT); }

std::wstring ListBox::GetItemText(int index) const {
  LRESULT length = Send(LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (length <= 0) return std::wstring();
  // One more than the length for the terminator that LB_GETTEXT writes; the zeroed buffer stays a
  // valid empty string if nothing is copied.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  return std::wstring(buffer.data());
}

int ListBox::ItemFromPoint(POINT point) const {
  LRESULT answer = Send(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  // The high word says the point lies outside every item.
  if (HIWORD(answer) != 0) return -1;
  int index = LOWORD(answer);
  // The low word names the nearest item, so 0x00000003 in a list of five gives 3, while 0x00010003
  // was already turned away above. The count check rejects an index with no item behind it, as in
  // an empty list.
  return index < GetCount() ? index : -1;
}

RECT ListBox::GetItemRect(int index) const {
  RECT rect = {};
  Send(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
  return rect;
}

int ListBox::GetHorizontalExtent() const { return static_cast<int>(Send(LB_GETHORIZONTALEXTENT)); }
// The extent is a width in pixels. The list box does not work it out from its texts, so the caller
// must widen it for longer items.
void ListBox::SetHorizontalExtent(int extent) const { Send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent)); }

// The 32-bit message is used because PBM_SETRANGE packs both limits into 16 bits each.
void ProgressBar::SetRange(int low, int high) const { Send(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
void ProgressBar::SetPos(int position) const { Send(PBM_SETPOS, static_cast<WPARAM>(position)); }
int ProgressBar::GetPos() const { return static_cast<int>(Send(PBM_GETPOS)); }

// --- OwnedWindow ------------------------------------------------------------------------

OwnedWindow& OwnedWindow::operator=(OwnedWindow&& other) noexcept {
  // release empties |other| before reset destroys the window held here, so no handle ever has two
  // owners.
  if (this != &other) reset(other.release());
  return *this;
}

// Gives up ownership without destroying anything; the caller must now see to the window's end.
HWND OwnedWindow::release() {
  HWND hwnd = hwnd_;
  hwnd_ = nullptr;
  return hwnd;
}

void OwnedWindow::reset(HWND hwnd) {
  // A child window is destroyed along with its parent, so the handle may already be dead when its
  // owner goes. DestroyWindow works only on the thread that created the window.
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  hwnd_ = hwnd;
}

HWND CreateWindowOrThrow(DWORD ex_style, const wchar_t* class_name, const std::wstring& text, DWORD style,
                         const RECT& rect, HWND parent, HMENU menu_or_id) {
  HWND hwnd = CreateWindowExW(ex_style, class_name, text.c_str(), style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent, menu_or_id, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) ThrowLastError({"CreateWindowEx"});
  return hwnd;
}

// --- SubclassedWindow -------------------------------------------------------------------
// The object sits in the window's own user data and its procedure in front of the
// previous one. (Not comctl32's SetWindowSubclass: it keeps its data in a window
// property, and Wine answers every property lookup with a call to its server, once per
// message.) Nothing else subclasses these windows after us.

SubclassedWindow::~SubclassedWindow() { Detach(); }

void SubclassedWindow::Attach(HWND hwnd) {
  // One object serves one window at a time, and user data that is not zero means that somebody
  // else already uses the slot.
  if (hwnd_ || !hwnd || !IsWindow(hwnd) || GetWindowLongPtrW(hwnd, GWLP_USERDATA) != 0) {
    ThrowError("Cannot subclass window");
  }
  // Stored before the procedure is switched, because SubclassProc looks for the object here from
  // its first message on.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // SetWindowLongPtr answers the old value, so 0 alone does not prove failure; clearing the last
  // error first makes the two cases distinguishable.
  SetLastError(ERROR_SUCCESS);
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedWindow::SubclassProc)));
  if (!previous_ && GetLastError() != ERROR_SUCCESS) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    ThrowError("Cannot subclass window");
  }
  hwnd_ = hwnd;
}

void SubclassedWindow::Detach() {
  if (!hwnd_) return;
  // If another procedure was put in front of ours, writing previous_ back would cut it out of the
  // chain. Ours then stays installed, and the cleared user data tells it that the object is gone.
  if (GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SubclassedWindow::SubclassProc)) {
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  }
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
}

SubclassedWindow* SubclassedWindow::FromHandle(HWND hwnd) {
  // The user data is ours only while our procedure is the window's.
  if (!hwnd || GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&SubclassedWindow::SubclassProc)) {
    return nullptr;
  }
  return reinterpret_cast<SubclassedWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// False lets Dispatch go on to the dialog's own handlers.
bool SubclassedWindow::OnReflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT SubclassedWindow::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  return DefaultProc(message, wparam, lparam);
}

// Valid only while attached, since it needs both hwnd_ and previous_.
LRESULT SubclassedWindow::DefaultProc(UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcW(previous_, hwnd_, message, wparam, lparam);
}

LRESULT CALLBACK SubclassedWindow::SubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<SubclassedWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) {
    // Detached while another procedure was in front of ours: the class's own takes over.
    return CallWindowProcW(reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC)), hwnd, message, wparam,
                           lparam);
  }
  // The last message a window receives. It is handled here and not offered to WindowProc, so
  // derived classes clean up in OnDetached.
  if (message == WM_NCDESTROY) {
    const WNDPROC previous = self->previous_;
    self->Detach();
    // Detach has cleared hwnd_, so DefaultProc cannot be used; the previous procedure is called
    // with the handle from the parameter.
    LRESULT result = CallWindowProcW(previous, hwnd, message, wparam, lparam);
    Guarded(hwnd, [&] {
      self->OnDetached();
      return true;
    });
    return result;
  }
  LRESULT result = 0;
  // A message whose handler throws is answered with 0 and is not passed on to the previous
  // procedure by this function.
  if (!Guarded(hwnd, [&] {
        result = self->WindowProc(message, wparam, lparam);
        return true;
      })) {
    result = 0;
  }
  return result;
}

// --- Dialog --------------------------------------------------------------------------------

Dialog* Dialog::innermost_ = nullptr;

Dialog::Dialog(int template_id, HWND parent) : template_id_(template_id), parent_(parent) {}

Dialog::~Dialog() = default;

INT_PTR Dialog::DoModal() {
  // The templates use the progress bar class, which exists only once registered.
  InitCommonControlClasses();
  error_ = nullptr;
  Dialog* const outer = innermost_;
  innermost_ = this;
  INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id_), parent_, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  DWORD last_error = GetLastError();
  innermost_ = outer;
  hwnd_ = nullptr;
  if (error_) {
    std::exception_ptr error = error_;
    error_ = nullptr;
    std::rethrow_exception(error);
  }
  if (result == -1) {
    SetLastError(last_error);
    ThrowLastError({"DialogBoxParam"});
  }
  return result;
}

void Dialog::EndDialog(INT_PTR result) {
  // The platform only marks the dialog as ending: the calling handler runs on to its end, and
  // DoModal returns after that.
  if (hwnd_) ::EndDialog(hwnd_, result);
}

bool Dialog::Post(UINT message, WPARAM wparam, LPARAM lparam) const {
  return hwnd_ && ::PostMessageW(hwnd_, message, wparam, lparam);
}

UINT_PTR Dialog::SetTimer(UINT_PTR id, UINT milliseconds) {
  // Without a callback the ticks arrive as WM_TIMER, which Dispatch hands to OnTimer.
  UINT_PTR timer = ::SetTimer(hwnd_, id, milliseconds, nullptr);
  if (!timer) ThrowLastError({"SetTimer"});
  return timer;
}

void Dialog::KillTimer(UINT_PTR id) {
  if (hwnd_) ::KillTimer(hwnd_, id);
}

void Dialog::ReportError(std::exception_ptr error) {
  // Later errors are often consequences of the first, so they do not replace it.
  if (!error_) error_ = error;
  // Ending with -1 during WM_INITDIALOG keeps the window from ever appearing.
  EndDialog(-1);
}

Dialog* Dialog::FromHandle(HWND hwnd) {
  for (HWND window = hwnd; window; window = GetParent(window)) {
    // The dialog's own user data holds the object while our procedure runs it.
    if (GetWindowLongPtrW(window, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(&Dialog::DialogProc)) {
      if (auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER))) return dialog;
    }
    // The climb ends at the first window that is not a child. Going further would reach the owner
    // and could blame another dialog for the error.
    if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

// The notification code is ignored: whatever arrives under IDOK or IDCANCEL ends the dialog unless
// OnOK or OnCancel is overridden.
bool Dialog::OnCommand(int id, int, HWND) {
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

bool Dialog::OnClose() {
  // A close request to a dialog of the run is one to the window it runs over too
  // (what taskkill sends reaches every window; one sent to one must stop the run).
  Window(parent_).Post(WM_CLOSE);
  return false;
}

bool Dialog::OnUserMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool Dialog::Dispatch(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (HWND control = ControlOfMessage(hwnd_, message, wparam, lparam)) {
    if (SubclassedWindow* window = SubclassedWindow::FromHandle(control)) {
      // A control that declines leaves the message to the switch below, so a button click still
      // reaches OnCommand.
      if (window->OnReflected(message, wparam, lparam, result)) return true;
    }
  }
  switch (message) {
    case WM_COMMAND:
      return OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
    case WM_TIMER:
      OnTimer(wparam);
      return true;
    case WM_CLOSE:
      return OnClose();
    case WM_DESTROY:
      OnDestroy();
      return true;
    default:
      // Messages from WM_APP upward are not included and go to OnMessage.
      if (message >= WM_USER && message < WM_APP) return OnUserMessage(message, wparam, lparam, result);
      return OnMessage(message, wparam, lparam, result);
  }
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Dialog* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lparam);
    self->hwnd_ = hwnd;
    // Stored before OnInitDialog runs, because Guarded finds the dialog through this slot when
    // that handler throws.
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    bool set_focus = true;
    if (!Guarded(hwnd, [&] {
          set_focus = self->OnInitDialog();
          return true;
        })) {
      return FALSE;
    }
    return set_focus ? TRUE : FALSE;
  }
  self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Some messages, such as WM_SETFONT, come before WM_INITDIALOG, when no object is known yet.
  if (!self) return FALSE;
  if (message == WM_NCDESTROY) {
    // From here on FromHandle no longer finds the object through this window.
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    return FALSE;
  }
  LRESULT result = 0;
  bool handled = Guarded(hwnd, [&] { return self->Dispatch(message, wparam, lparam, result); });
  if (!handled) return FALSE;
  if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
  // Set last, since messages sent while the handler ran may have overwritten this slot.
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}
