/*
 * Reads a file whole, checks its length and "BM" signature, then loads it once as a bitmap before
 * handing back the bytes.
 */
#include "pack/bitmap_file.h"

#include <windows.h>

#include "platform/bitmap.h"
#include "platform/error.h"

namespace pack {

ByteBuffer ReadBitmap(const std::wstring& path) {
  ByteBuffer data = ReadWholeFileShared(path);
  if (data.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || data[0] != 'B' || data[1] != 'M') {
    ThrowError(L"Invalid bitmap '" + path + L"': not a BMP file");
  }
  LoadBitmapFile(path);
  return data;
}

}  // namespace pack
