#include "platform/process.h"

#include <shellapi.h>

#include <vector>

#include "app/variables.h"
#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"

std::wstring GetEnvironmentValue(const std::wstring& name) {
  SetLastError(0);
  DWORD length = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (length == 0) {
    DWORD error = GetLastError();
    // Not defined, or defined as empty text: both read as empty.
    if (error == 0 || error == ERROR_ENVVAR_NOT_FOUND) return std::wstring();
    ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), L"GetEnvironmentVariableW"));
  }
  std::vector<wchar_t> buffer(length);
  SetLastError(0);
  DWORD copied = GetEnvironmentVariableW(name.c_str(), buffer.data(), length);
  // The variable may have grown between the two calls: a result of length or more
  // means the buffer was too small and nothing was copied.
  if (copied == 0 && GetLastError() != 0) ThrowLastError(L"GetEnvironmentVariableW");
  if (copied >= length) ThrowError(FormatErrorText(HResultFromWin32(ERROR_INSUFFICIENT_BUFFER), L"GetEnvironmentVariableW"));
  return std::wstring(buffer.data(), copied);
}
