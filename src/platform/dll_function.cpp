/*
 * Finds a library and one export in it, leaving a null module or address on failure instead of
 * throwing.
 */
#include "platform/dll_function.h"

#include <vector>

HMODULE LoadSystemLibrary(const std::wstring& file_name) {
  if (file_name.empty()) return nullptr;
  if (file_name.find_first_of(L"\\/:") != std::wstring::npos) return LoadLibraryW(file_name.c_str());
  // Asked with no buffer, the call returns the size needed, terminator included; the second call
  // returns the length without it, so |copied| >= |length| means the path did not fit.
  UINT length = GetSystemDirectoryW(nullptr, 0);
  if (length == 0) return nullptr;
  std::vector<wchar_t> buffer(length);
  UINT copied = GetSystemDirectoryW(buffer.data(), length);
  if (copied == 0 || copied >= length) return nullptr;
  std::wstring path(buffer.data(), copied);
  if (path.back() != L'\\') path += L'\\';
  path += file_name;
  return LoadLibraryW(path.c_str());
}

DllProcedure::DllProcedure(const std::wstring& dll_name, const char* function_name)
    : module_(LoadSystemLibrary(dll_name)) {
  if (module_) address_ = reinterpret_cast<void*>(GetProcAddress(module_.get(), function_name));
}
