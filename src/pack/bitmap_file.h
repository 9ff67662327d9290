// The bitmaps a pack carries (banner, splash, image controls): the bootstrapper reads
// each as a whole .bmp file.
#pragma once

#include <string>

#include "platform/files.h"

namespace pack {

// The bytes of the file; throws "Invalid bitmap '<path>': not a BMP file" unless they
// start with a bitmap file header and load as a bitmap.
ByteBuffer ReadBitmap(const std::wstring& path);

}  // namespace pack
