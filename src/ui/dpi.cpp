/*
 * Finds the DPI of a window and stretches lengths, positions and bitmaps from the 96 DPI base to a
 * given DPI. Positions and bitmap sizes both go through ScaleForDpi, so they round alike. No DPI
 * is remembered here; the caller passes it in.
 */
#include "ui/dpi.h"

#include "platform/bitmap.h"
#include "platform/dll_function.h"
#include "ui/gdi.h"

UINT WindowDpi(HWND hwnd) {
  if (hwnd != nullptr) {
    const DllFunction<UINT WINAPI(HWND)> get_dpi_for_window(L"user32.dll", "GetDpiForWindow");
    if (get_dpi_for_window.GetAddress() != nullptr) {
      const UINT dpi = get_dpi_for_window.GetAddress()(hwnd);
      if (dpi != 0) return dpi;
    }
  }
  HDC dc = GetDC(hwnd);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(hwnd, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

// MulDiv keeps a 64-bit product and rounds: 15 pixels at 120 DPI are 15 * 120 / 96 = 18.75, so 19.
int ScaleForDpi(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kBaseDpi)); }

Position ScalePosition(const Position& position, UINT dpi) {
  Position scaled;
  scaled.left = ScaleForDpi(position.left, dpi);
  scaled.top = ScaleForDpi(position.top, dpi);
  scaled.width = ScaleForDpi(position.width, dpi);
  scaled.height = ScaleForDpi(position.height, dpi);
  return scaled;
}

BitmapHandle ScaleBitmapForDpi(BitmapHandle bitmap, UINT dpi) {
  BITMAP info = {};
  if (dpi == kBaseDpi || !bitmap || !GetObjectW(bitmap.get(), sizeof(info), &info)) return bitmap;
  const int width = ScaleForDpi(info.bmWidth, dpi);
  const int height = ScaleForDpi(info.bmHeight, dpi);
  // 24 bits: a static control draws a 32-bit bitmap through its alpha, which is 0 here.
  BitmapHandle scaled = CreateDib(width, height, 24);
  MemoryDC source(nullptr);
  MemoryDC target(nullptr);
  if (!scaled || !source.get() || !target.get()) return bitmap;
  // Declared last, these scopes end first, so both bitmaps are deselected before the contexts are
  // deleted and before the caller gets the result.
  SelectionScope from(source.get(), bitmap.get());
  SelectionScope to(target.get(), scaled.get());
  SetStretchBltMode(target.get(), HALFTONE);
  // HALFTONE requires the brush origin to be set again after the mode, or the brushes are
  // misaligned.
  SetBrushOrgEx(target.get(), 0, 0, nullptr);
  if (!StretchBlt(target.get(), 0, 0, width, height, source.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY)) {
    return bitmap;
  }
  return scaled;
}
