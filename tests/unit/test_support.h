// Helpers shared by the unit tests.
#pragma once

#include <windows.h>

#include <sddl.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"

// The message of the exception that the call throws, or "<no exception>" when it returns,
// so that a comparison with the expected message fails visibly.
template <typename Call>
std::wstring ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return ErrorText(error);
  }
  return L"<no exception>";
}

// A file of the build's test data, by its path below the data folder, as a Wine drive path.
inline std::wstring TestDataPath(const std::wstring& relative) {
  return ReplaceAll(L"Z:" + AnsiToWide(CORVANE_TEST_DATA) + L"/" + relative, L"/", L"\\");
}

// Removes the key and everything below it in the given registry view; a missing key is
// not an error.
inline void DeleteRegistryTree(HKEY root, REGSAM view, const std::wstring& path) {
  KeyHandle key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, key.receive()) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key.get(), nullptr);
  key.reset();
  RegDeleteKeyExW(root, path.c_str(), view, 0);
}

// The access list of a file or folder in Windows' string form ("D:(A;OICI;FA;;;SY)...");
// empty when it cannot be read. Wine keeps no access list on disk here: it maps the one a
// folder is made with to Unix permissions and reads that back, so a folder made with
// AdminsOnlySecurity shows no entry for Everyone (";;;WD)"), where a default one does.
inline std::wstring AccessListText(const std::wstring& path) {
  DWORD size = 0;
  GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size ? size : 1);
  wchar_t* text = nullptr;
  if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return std::wstring();
  }
  const std::wstring result = text;
  LocalFree(text);
  return result;
}
