#include "platform/dll_function.h"

#include <vector>

#include "platform/error.h"
#include "platform/text.h"

void LimitDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFunction = BOOL WINAPI(DWORD);
  // kernel32 is loaded before any code runs, so asking it loads nothing.
  const auto set_default =
      ProcedureAddress<SetDefaultDllDirectoriesFunction>(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const std::wstring& file_name) {
  if (file_name.empty()) return nullptr;
  if (file_name.find_first_of(L"\\/:") != std::wstring::npos) return LoadLibraryW(file_name.c_str());
  // The activation context, then the system folder: nothing else is searched.
  HMODULE module = LoadLibraryExW(file_name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A Windows that does not know the flag. A name the activation context redirects is
  // taken from there before any folder is searched.
  ACTCTX_SECTION_KEYED_DATA redirected = {};
  redirected.cbSize = sizeof(redirected);
  if (FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, file_name.c_str(),
                               &redirected)) {
    return LoadLibraryW(file_name.c_str());
  }
  UINT length = GetSystemDirectoryW(nullptr, 0);
  if (length == 0) return nullptr;
  std::vector<wchar_t> buffer(length);
  UINT copied = GetSystemDirectoryW(buffer.data(), length);
  if (copied == 0 || copied >= length) return nullptr;
  std::wstring path(buffer.data(), copied);
  if (path.back() != L'\\') path += L'\\';
  path += file_name;
  // Its own imports from its folder first: the old search would start beside setup.exe.
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

DllProcedure::DllProcedure(const std::wstring& dll_name, const char* function_name)
    : module_(LoadSystemLibrary(dll_name)) {
  if (module_) address_ = reinterpret_cast<void*>(GetProcAddress(module_.get(), function_name));
}

void* DllProcedure::RequireAddress(const std::wstring& context) const {
  if (!address_) ThrowError(FormatErrorText(HResultFromWin32(ERROR_PROC_NOT_FOUND), context));
  return address_;
}
