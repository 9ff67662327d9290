/*
 * Shows a bitmap in a centred pop-up until its timer fires or a key or mouse button is pressed.
 * ShowSplashScreen makes the object and Create publishes it in the splash pointer, which the hook
 * and the static methods work through. Both endings lead to HideSplashScreen; destroying the
 * window then brings OnDetached, which clears the pointer, removes the hook and deletes the
 * object.
 */
#include "ui/splash_wnd.h"

#include "ui/dpi.h"
#include "ui/gdi.h"

namespace {

const wchar_t kSplashClass[] = L"CorvaneSplash";
const UINT_PTR kSplashTimer = 1;

bool splash_enabled = true;
CSplashWnd* splash = nullptr;
HookHandle splash_hook;

bool RegisterSplashClass() {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Registering a class name twice fails, so a later splash in the same process uses the class
  // already there.
  if (GetClassInfoExW(instance, kSplashClass, &window_class)) return true;
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the standard arrow
  // No background brush, so nothing is erased before the picture covers the client area, which
  // avoids a flicker.
  window_class.hbrBackground = nullptr;
  window_class.lpszClassName = kSplashClass;
  return RegisterClassExW(&window_class) != 0;
}

}  // namespace

void CSplashWnd::EnableSplashScreen(bool enable) { splash_enabled = enable; }

HWND CSplashWnd::current() { return splash ? splash->hwnd() : nullptr; }

bool CSplashWnd::ShowSplashScreen(BitmapHandle bitmap, HWND parent, UINT milliseconds) {
  if (!splash_enabled || !bitmap) return false;
  // A splash still up from an earlier configuration of the run stays as it is.
  if (splash) return true;
  auto* window = new CSplashWnd(std::move(bitmap));
  // Create fails only before the window is attached, so OnDetached is not there to delete the
  // object.
  if (!window->Create(parent, milliseconds)) {
    delete window;
    return false;
  }
  return true;
}

bool CSplashWnd::Create(HWND parent, UINT milliseconds) {
  // Drawn for 96 DPI, the picture grows with the screen's scale as the dialogs do.
  bitmap_ = ScaleBitmapForDpi(std::move(bitmap_), WindowDpi(parent));
  BITMAP info = {};
  if (!GetObjectW(bitmap_.get(), sizeof(info), &info) || !RegisterSplashClass()) return false;
  // Measured after scaling, on the primary screen: a picture 600 wide on a screen 1920 wide starts
  // at (1920 - 600) / 2 = 660.
  int left = (GetSystemMetrics(SM_CXSCREEN) - info.bmWidth) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - info.bmHeight) / 2;
  // An owned splash stays above its owner by itself; one without an owner (the driver shows
  // it before its dialog exists) would be covered by the dialog at once.
  HWND hwnd = CreateWindowExW(parent == nullptr ? WS_EX_TOPMOST : 0, kSplashClass, L"", WS_POPUP | WS_VISIBLE, left,
                              top, info.bmWidth, info.bmHeight, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return false;
  try {
    Attach(hwnd);
  } catch (const std::exception&) {
    DestroyWindow(hwnd);
    return false;
  }
  splash = this;
  splash_hook.reset(SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId()));
  // Paints at once, without waiting for a message loop to deliver WM_PAINT.
  UpdateWindow(hwnd);
  ::SetTimer(hwnd, kSplashTimer, milliseconds, nullptr);
  return true;
}

bool CSplashWnd::PreTranslateAppMessage(const MSG& message) {
  if (!splash) return false;
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      HideSplashScreen();
      return true;
    default:
      return false;
  }
}

void CSplashWnd::HideSplashScreen() {
  if (!splash) return;
  HWND hwnd = splash->hwnd();
  // The owner is read first, because the handle is no longer valid once the window is destroyed.
  HWND owner = GetWindow(hwnd, GW_OWNER);
  DestroyWindow(hwnd);
  if (owner) UpdateWindow(owner);
}

LRESULT CALLBACK CSplashWnd::GetMessageHook(int code, WPARAM wparam, LPARAM lparam) {
  // A message that is only peeked at stays in the queue and comes by again, so it is acted on just
  // when it is removed.
  if (code == HC_ACTION && wparam == PM_REMOVE) {
    auto* message = reinterpret_cast<MSG*>(lparam);
    if (PreTranslateAppMessage(*message)) message->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CSplashWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      // Constructed even if no bitmap can be drawn: BeginPaint validates the window, and without
      // it WM_PAINT would keep coming.
      PaintScope paint(hwnd());
      MemoryDC memory(paint.dc());
      BITMAP info = {};
      if (memory.get() && GetObjectW(bitmap_.get(), sizeof(info), &info)) {
        SelectionScope selected(memory.get(), bitmap_.get());
        BitBlt(paint.dc(), 0, 0, info.bmWidth, info.bmHeight, memory.get(), 0, 0, SRCCOPY);
      }
      return 0;
    }
    case WM_TIMER:
      if (wparam == kSplashTimer) {
        // This destroys the window and with it this object, so return without touching a member or
        // calling DefaultProc.
        HideSplashScreen();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefaultProc(message, wparam, lparam);
}

void CSplashWnd::OnDetached() {
  if (splash == this) {
    splash = nullptr;
    splash_hook.reset();
  }
  // Has to be the last step, and needs an object made with new, as ShowSplashScreen does.
  delete this;
}
