// The DPI the windows are drawn at. The process declares itself DPI-aware, so Windows
// no longer stretches its windows: dialog templates scale by themselves, and whatever
// is sized or drawn in code is given in pixels at 96 DPI (100 %) and scaled here to
// the DPI of the window it belongs to.
#pragma once

#include <windows.h>

#include "config/position.h"
#include "platform/handles.h"

constexpr UINT kBaseDpi = 96;

// GetDpiForWindow where the system has it (Windows 10 1607 and later; looked up at run
// time), else the vertical resolution of the window's device context; a null window
// gives the screen's. Never 0.
UINT WindowDpi(HWND hwnd);
// |pixels| at 96 DPI, at |dpi|, rounded to the nearest pixel.
int ScaleForDpi(int pixels, UINT dpi);
// A position of the configuration (pixels at 96 DPI) at |dpi|; 0 stays 0 ("keep").
Position ScalePosition(const Position& position, UINT dpi);
// |bitmap| stretched from 96 DPI to |dpi| with halftone smoothing. At 96 DPI, or when
// the copy cannot be made, |bitmap| itself comes back unchanged.
BitmapHandle ScaleBitmapForDpi(BitmapHandle bitmap, UINT dpi);
