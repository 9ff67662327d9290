// The splash window: a borderless pop-up that shows the executable's splash bitmap
// centred on the screen for a while at the start of a configuration run (the driver's
// ShowSplash decides whether and with which bitmap; the main dialog shows it here). At most one
// exists; a key press or mouse button press anywhere in the application's thread
// closes it early and is consumed.
//
// Guarantees:
// - While a splash is up, a message hook of the UI thread offers every message it
//   retrieves to PreTranslateAppMessage; a consumed message becomes WM_NULL. The hook
//   is removed with the splash. An application with a loop of its own may call
//   PreTranslateAppMessage itself.
// - The bitmap belongs to the window and is deleted with it; the window object
//   deletes itself when its window is destroyed.
#pragma once

#include <windows.h>

#include "platform/handles.h"
#include "ui/window.h"

class CSplashWnd : public SubclassedWindow {
 public:
  static const UINT kDefaultMilliseconds = 3000;

  static void EnableSplashScreen(bool enable);
  // Shows |bitmap| (drawn for 96 DPI, scaled to the parent's) over |parent| for
  // |milliseconds| when splashes are enabled; a splash that is still up is kept (and
  // |bitmap| dropped). False when splashes are disabled, there is no bitmap, or the
  // window cannot be made.
  static bool ShowSplashScreen(BitmapHandle bitmap, HWND parent, UINT milliseconds = kDefaultMilliseconds);
  // True (the message is consumed) when a splash is up and the message is a key down,
  // system key down, or a left, right or middle button down in the client or
  // non-client area; the splash is hidden then.
  static bool PreTranslateAppMessage(const MSG& message);
  // Destroys the splash window and repaints its owner.
  static void HideSplashScreen();
  // The splash window shown now, or null.
  static HWND current();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnDetached() override;

 private:
  explicit CSplashWnd(BitmapHandle bitmap) : bitmap_(std::move(bitmap)) {}
  bool Create(HWND parent, UINT milliseconds);
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM wparam, LPARAM lparam);

  BitmapHandle bitmap_;
};
