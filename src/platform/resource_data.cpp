/*
 * Finds, loads and locks a resource of a module and copies its bytes into a buffer that belongs to
 * the caller, so the result does not depend on the module staying loaded. The text reader takes
 * that copy and views it as wide characters.
 */
#include "platform/resource_data.h"

#include <cstring>

#include "platform/error.h"
#include "platform/text.h"

ByteBuffer LoadResourceData(HMODULE module, const std::wstring& type, const std::wstring& name) {
  const std::wstring what = Concat({type, " resource: ", name});
  HRSRC resource = FindResourceW(module, name.c_str(), type.c_str());
  if (resource == nullptr) ThrowLastError({"Invalid ", what});
  HGLOBAL loaded = LoadResource(module, resource);
  if (loaded == nullptr) ThrowLastError({"Missing ", what});
  const DWORD size = SizeofResource(module, resource);
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) ThrowLastError({"Cannot lock ", what});
  const unsigned char* first = static_cast<const unsigned char*>(bytes);
  return ByteBuffer(first, first + size);
}

std::wstring LoadResourceText(HMODULE module, const std::wstring& type, const std::wstring& name) {
  const ByteBuffer data = LoadResourceData(module, type, name);
  // The division drops an odd last byte: 7 bytes give 3 characters, and 6 bytes are copied.
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(&text[0], data.data(), text.size() * sizeof(wchar_t));
  return text;
}
