#include "platform/files.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <vector>

#include "platform/error.h"
#include "platform/text.h"

namespace {

std::wstring SeparatorSplit(const std::wstring& path, bool directory_part) {
  size_t separator = path.rfind(L'\\');
  if (separator == std::wstring::npos) separator = path.rfind(L'/');
  if (separator == std::wstring::npos) return directory_part ? std::wstring() : path;
  return directory_part ? path.substr(0, separator + 1) : path.substr(separator + 1);
}

}  // namespace

std::wstring GetModulePath() {
  wchar_t buffer[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, buffer, MAX_PATH) == 0) ThrowLastError(L"GetModuleFileNameW");
  return buffer;
}

std::wstring GetDirectoryPart(const std::wstring& path) {
  static const std::wstring file_scheme = L"file://";
  if (StartsWith(path, file_scheme)) return file_scheme + GetDirectoryPart(path.substr(file_scheme.size()));
  return SeparatorSplit(path, true);
}

std::wstring GetFileNamePart(const std::wstring& path) { return SeparatorSplit(path, false); }

std::wstring CombinePath(const std::wstring& directory, const std::wstring& relative) {
  wchar_t buffer[MAX_PATH] = {};
  if (PathCombineW(buffer, directory.empty() ? nullptr : directory.c_str(),
                   relative.empty() ? nullptr : relative.c_str()) == nullptr) {
    ThrowError(L"Error combining \"" + directory + L"\" and \"" + relative + L"\"");
  }
  return buffer;
}

std::wstring GetTemporaryDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, buffer) == 0) ThrowLastError(L"GetTempPathW");
  return buffer;
}

std::wstring CollapseBackslashes(const std::wstring& path) { return ReplaceAll(path, L"\\\\", L"\\"); }

bool DirectoryExists(const std::wstring& path) {
  std::wstring collapsed = CollapseBackslashes(path);
  if (collapsed.empty()) return false;
  DWORD attributes = GetFileAttributesW(collapsed.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), L"GetFileAttributesW: " + collapsed));
}

std::wstring CreateDirectories(const std::wstring& path) {
  std::wstring created;
  std::wstring current;
  for (const std::wstring& piece : Split(CollapseBackslashes(path), L"\\")) {
    if (piece.empty()) continue;
    current = current.empty() ? piece : current + L"\\" + piece;
    if (DirectoryExists(current)) continue;
    if (!CreateDirectoryW(current.c_str(), nullptr)) ThrowLastError(L"Error in CreateDirectory: " + current);
    if (created.empty()) created = current;
  }
  return created;
}

std::wstring NewGuidString() {
  GUID guid;
  HRESULT result = CoCreateGuid(&guid);
  if (FAILED(result)) ThrowError(FormatErrorText(result, L"::CoCreateGuid"));
  wchar_t buffer[39] = {};
  if (StringFromGUID2(guid, buffer, 39) == 0) ThrowLastError(L"::StringFromCLSID");
  return buffer;
}
