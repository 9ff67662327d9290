// The window layer: modal dialogs from templates, views of their controls, owned
// windows and subclassed windows, over plain Win32 (no framework).
//
// Guarantees:
// - No exception crosses a window procedure. An exception thrown by a handler of a
//   Dialog, or of a SubclassedWindow inside one, ends that dialog and is thrown again
//   by its DoModal on the caller's thread; the first one wins. An exception in a
//   subclassed window outside any running Dialog is dropped.
// - A Dialog finds its controls' SubclassedWindow objects and offers them the messages
//   their parent receives about them (draw, measure, command and notify codes, colour
//   requests) before handling those itself, so an owner-drawn control draws itself.
// - A SubclassedWindow detaches itself when its window is destroyed or when the
//   object goes, whichever comes first; an OwnedWindow destroys its window exactly once.
// - A WM_CLOSE to a Dialog is also posted to its owner window, so that a close request
//   to a progress window reaches the window of the run it belongs to.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

// A view of a window that owns nothing. Every call on an empty view does nothing and
// answers zero or empty text.
class Window {
 public:
  Window() = default;
  explicit Window(HWND hwnd) : hwnd_(hwnd) {}

  HWND hwnd() const { return hwnd_; }
  explicit operator bool() const { return hwnd_ != nullptr && IsWindow(hwnd_); }

  std::wstring GetText() const;
  void SetText(const std::wstring& text) const;
  void Enable(bool enable) const;
  bool IsEnabled() const;
  void Show(bool show) const;
  bool IsVisible() const;
  int id() const;
  Window Item(int id) const;
  LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
  // False when the window is gone or its queue is full.
  bool Post(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
  void SetFont(HFONT font, bool redraw = true) const;
  HFONT GetFont() const;
  void SetIcons(HICON icon) const;
  void SetFocus() const;
  void Invalidate(bool erase = true) const;
  LONG_PTR GetStyle() const;
  void SetStyle(LONG_PTR style) const;
  RECT GetClientRect() const;
  // The placement rectangle: in the parent's client area for a child window, on the
  // screen otherwise.
  RECT GetPlacement() const;
  void SetPlacement(const RECT& rect, bool repaint = true) const;

 protected:
  HWND hwnd_ = nullptr;
};

class Button : public Window {
 public:
  using Window::Window;
  bool IsChecked() const;
  void SetCheck(bool checked) const;
  // Gives or takes the default push-button look (BS_DEFPUSHBUTTON).
  void SetDefaultStyle(bool is_default) const;
};

class ComboBox : public Window {
 public:
  using Window::Window;
  // The index of the new entry; throws "Error adding '<text>'" when the list refuses it.
  int AddString(const std::wstring& text, LPARAM data = 0) const;
  int GetCount() const;
  int GetCurSel() const;  // CB_ERR (-1) when nothing is selected
  void SetCurSel(int index) const;
  LPARAM GetItemData(int index) const;
  std::wstring GetItemText(int index) const;
  void ResetContent() const;
};

class ListBox : public Window {
 public:
  using Window::Window;
  int AddString(const std::wstring& text, LPARAM data = 0) const;
  int GetCount() const;
  int GetCurSel() const;
  void SetCurSel(int index) const;
  LPARAM GetItemData(int index) const;
  std::wstring GetItemText(int index) const;
  void ResetContent() const;
  // The item under a point of the client area, or -1 outside every item.
  int ItemFromPoint(POINT point) const;
  RECT GetItemRect(int index) const;
  int GetHorizontalExtent() const;
  void SetHorizontalExtent(int extent) const;
};

class ProgressBar : public Window {
 public:
  using Window::Window;
  void SetRange(int low, int high) const;
  void SetPos(int position) const;
  int GetPos() const;
};

// A window destroyed with its owner (the windows a dialog creates at run time).
class OwnedWindow {
 public:
  OwnedWindow() = default;
  explicit OwnedWindow(HWND hwnd) : hwnd_(hwnd) {}
  ~OwnedWindow() { reset(); }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  OwnedWindow(OwnedWindow&& other) noexcept : hwnd_(other.release()) {}
  OwnedWindow& operator=(OwnedWindow&& other) noexcept;

  HWND get() const { return hwnd_; }
  Window window() const { return Window(hwnd_); }
  HWND release();
  void reset(HWND hwnd = nullptr);

 private:
  HWND hwnd_ = nullptr;
};

// Creates a window; throws LastErrorText("CreateWindowEx") when it cannot.
HWND CreateWindowOrThrow(DWORD ex_style, const wchar_t* class_name, const std::wstring& text, DWORD style,
                         const RECT& rect, HWND parent, HMENU menu_or_id);

// Hooks its own procedure in front of an existing window's; the object is found through
// the window's user data (GWLP_USERDATA), which must be free.
// Derived classes handle what they need in WindowProc and pass the rest to DefaultProc.
class SubclassedWindow {
 public:
  SubclassedWindow() = default;
  virtual ~SubclassedWindow();
  SubclassedWindow(const SubclassedWindow&) = delete;
  SubclassedWindow& operator=(const SubclassedWindow&) = delete;

  // Throws "Cannot subclass window" when the window is invalid or already attached.
  void Attach(HWND hwnd);
  void Detach();
  HWND hwnd() const { return hwnd_; }
  Window window() const { return Window(hwnd_); }
  static SubclassedWindow* FromHandle(HWND hwnd);

  // A message the parent received about this control; true (with |result| set) when
  // handled here. The default handles nothing.
  virtual bool OnReflected(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT DefaultProc(UINT message, WPARAM wparam, LPARAM lparam);
  // Called once the window is destroyed and detached; the object may still be used.
  virtual void OnDetached() {}

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  HWND hwnd_ = nullptr;
  WNDPROC previous_ = nullptr;
};

// A modal dialog from a template of the executable. Derived classes override the
// handlers they need; the defaults behave as the platform's dialog does (OK and
// Cancel end the dialog with IDOK and IDCANCEL, the close box sends Cancel).
class Dialog {
 public:
  explicit Dialog(int template_id, HWND parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Shows the dialog and runs its loop until EndDialog; returns that result. Throws
  // the first exception a handler raised, or LastErrorText("DialogBoxParam") when the
  // template cannot be shown.
  INT_PTR DoModal();
  void set_parent(HWND parent) { parent_ = parent; }

  HWND hwnd() const { return hwnd_; }
  Window window() const { return Window(hwnd_); }
  Window Item(int id) const { return Window(GetDlgItem(hwnd_, id)); }
  void EndDialog(INT_PTR result);
  bool Post(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
  // Throws LastErrorText("SetTimer") when the timer cannot be made.
  UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds);
  void KillTimer(UINT_PTR id);
  // Keeps the first error and ends the dialog with -1; DoModal throws it.
  void ReportError(std::exception_ptr error);

  // The Dialog running in the top-level window that contains |hwnd|, or null.
  static Dialog* FromHandle(HWND hwnd);
  // The innermost Dialog whose modal run is under way (all of them run on the one
  // user-interface thread), or null.
  static Dialog* Innermost() { return innermost_; }

 protected:
  // True lets the platform give the focus to the first control.
  virtual bool OnInitDialog() { return true; }
  // True when handled; the default runs OnOK for IDOK and OnCancel for IDCANCEL.
  virtual bool OnCommand(int id, int code, HWND control);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual void OnTimer(UINT_PTR id) { (void)id; }
  // Messages WM_USER to WM_APP - 1; true (with |result|) when handled.
  virtual bool OnUserMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // WM_CLOSE (after it was passed on to the owner); false lets the platform turn it
  // into Cancel.
  virtual bool OnClose();
  // WM_DESTROY, while the controls still exist.
  virtual void OnDestroy() {}
  // Any other message; true (with |result|) when handled.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool Dispatch(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  static Dialog* innermost_;
  int template_id_;
  HWND parent_;
  HWND hwnd_ = nullptr;
  std::exception_ptr error_;
};

// Removes the records still queued for |hwnd| under |message| and deletes each through
// its first parameter: posted heap records must not outlive the window they were for.
template <typename Record>
void FreeQueuedRecords(HWND hwnd, UINT message) {
  MSG queued;
  while (PeekMessageW(&queued, hwnd, message, message, PM_REMOVE)) {
    delete reinterpret_cast<Record*>(queued.wParam);
  }
}
