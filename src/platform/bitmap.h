// Bitmaps for the dialogs, as DIB sections owned by the caller.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/handles.h"

// Loads a .bmp file; a failure throws "Error loading \"<path>\"" with the system text.
BitmapHandle LoadBitmapFile(const std::wstring& path);
// Loads the bytes of a .bmp file (for example a resource of the executable) through a
// temporary file, which is removed whether or not loading succeeds.
BitmapHandle LoadBitmapData(const ByteBuffer& data);
