// Helpers shared by the unit tests.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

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
