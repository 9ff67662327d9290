#include "platform/file_identity.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

// Opens a file or a folder for its metadata only, sharing it with everyone.
FileHandle OpenForMetadata(const std::wstring& path) {
  return OpenFileAt(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS);
}

}  // namespace

bool GetFileIdentity(const std::wstring& path, FileIdentity& identity) {
  FileHandle file = OpenForMetadata(path);
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    ThrowLastError({"Error opening \"", path, "\""});
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.get(), &information))
    ThrowLastError({"Error reading the identity of \"", path, "\""});
  identity.volume = information.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

std::wstring GetFinalPath(const std::wstring& path) {
  FileHandle file = OpenForMetadata(path);
  if (!file) ThrowLastError({"Error opening \"", path, "\""});
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), &final_path[0], static_cast<DWORD>(final_path.size()), 0);
    if (length == 0) ThrowLastError({"Error resolving \"", path, "\""});
    if (length < final_path.size()) {
      final_path.resize(length);
      break;
    }
    final_path.resize(length);
  }
  if (StartsWith(final_path, L"\\\\?\\UNC\\")) return L"\\\\" + final_path.substr(8);
  if (StartsWith(final_path, L"\\\\?\\")) return final_path.substr(4);
  return final_path;
}
