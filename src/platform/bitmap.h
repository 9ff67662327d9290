// Bitmaps for the dialogs, as DIB sections owned by the caller.
#pragma once

#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/handles.h"

// Loads a .bmp file; a failure throws "Error loading \"<path>\"" with the system text.
BitmapHandle LoadBitmapFile(const std::wstring& path);
// A bottom-up DIB section of |width| x |height| with |bits_per_pixel| (24 or 32) and no
// compression; |pixels| (when given) receives the address of its rows. Null when it
// cannot be made.
BitmapHandle CreateDib(int width, int height, WORD bits_per_pixel, void** pixels = nullptr);
// Loads the bytes of a .bmp file (for example a resource of the executable) through a
// temporary file, which is removed whether or not loading succeeds.
BitmapHandle LoadBitmapData(const ByteBuffer& data);
