/*
 * Makes GDI bitmaps from a .bmp file, from the bytes of one, or blank with a given format, each
 * returned in an owning BitmapHandle. Bytes go to a temporary file first, since LoadImageW is used
 * here to load from a path.
 */
#include "platform/bitmap.h"

#include "platform/error.h"
#include "platform/files.h"

BitmapHandle LoadBitmapFile(const std::wstring& path) {
  HANDLE image = LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                            LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_VGACOLOR | LR_CREATEDIBSECTION);
  if (!image) ThrowLastError({"Error loading \"", path, "\""});
  return BitmapHandle(static_cast<HBITMAP>(image));
}

BitmapHandle CreateDib(int width, int height, WORD bits_per_pixel, void** pixels) {
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = bits_per_pixel;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  BitmapHandle bitmap(CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  // When creation fails, |bits| is null, so the caller gets a null address along with the null
  // handle.
  if (pixels) *pixels = bits;
  return bitmap;
}

BitmapHandle LoadBitmapData(const ByteBuffer& data) {
  std::wstring path = CreateTemporaryFile();
  BitmapHandle bitmap;
  try {
    WriteWholeFile(path, data);
    bitmap = LoadBitmapFile(path);
  } catch (...) {
    try {
      RemoveFile(path);
    } catch (...) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
  // Outside the try block: a failed delete throws from here, and |bitmap| is released as the stack
  // unwinds.
  RemoveFile(path);
  return bitmap;
}
