#include "platform/file_version.h"

#include <windows.h>

#include <vector>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/text.h"

namespace {

// version.dll is no KnownDLL: imported, it would be looked for beside setup.exe first.
// Loaded from the system folder when a version is first asked for, and kept.
struct VersionApi {
  DllFunction<decltype(GetFileVersionInfoSizeW)> info_size{L"version.dll", "GetFileVersionInfoSizeW"};
  DllFunction<decltype(GetFileVersionInfoW)> info{L"version.dll", "GetFileVersionInfoW"};
  DllFunction<decltype(VerQueryValueW)> query_value{L"version.dll", "VerQueryValueW"};
};

}  // namespace

FileVersionRecord GetFileVersionRecord(const std::wstring& path) {
  const VersionApi& api = LoadedOnce<VersionApi>();
  DWORD ignored = 0;
  const std::wstring size_context = Concat({"GetFileVersionInfoSize(", path, ")"});
  const DWORD size = api.info_size.Require(size_context)(path.c_str(), &ignored);
  if (size == 0) ThrowLastError(size_context);
  std::vector<unsigned char> block(size);
  const std::wstring info_context = Concat({"GetFileVersionInfo(", path, ")"});
  if (!api.info.Require(info_context)(path.c_str(), 0, size, block.data())) ThrowLastError(info_context);

  const auto query_value = api.query_value.Require(L"VerQueryValue");
  void* value = nullptr;
  UINT length = 0;
  // A fixed block shorter than the structure would be read past its end: treat it as absent.
  if (!query_value(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    ThrowLastError({"VerQueryValue(", path, ")"});
  }
  const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  FileVersionRecord record = {fixed->dwSignature,        fixed->dwStrucVersion,
                              fixed->dwFileVersionMS,    fixed->dwFileVersionLS,
                              fixed->dwProductVersionMS, fixed->dwProductVersionLS,
                              fixed->dwFileFlagsMask,    fixed->dwFileFlags,
                              fixed->dwFileOS,           fixed->dwFileType,
                              fixed->dwFileSubtype,      fixed->dwFileDateMS,
                              fixed->dwFileDateLS,       0};

  const std::wstring translation_context = Concat({"VerQueryValue(", path, ", \"\\VarFileInfo\\Translation\")"});
  if (!query_value(block.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
    ThrowLastError(translation_context);
  }
  // Exactly one language/code-page pair; a shorter value has no pair to read.
  if (length != sizeof(DWORD)) ThrowError({translation_context, ": invalid size"});
  record.translation = *static_cast<const DWORD*>(value);
  return record;
}

std::wstring GetFileVersion(const std::wstring& path) {
  // This needs the whole record, so a file without a valid translation entry throws here too, even
  // if its version numbers are readable.
  const FileVersionRecord record = GetFileVersionRecord(path);
  // Each half packs two 16-bit parts, the higher one first: 0x00060000 and 0x0B540884 give
  // "6.0.2900.2180".
  return FormatString(L"%u.%u.%u.%u", HIWORD(record.file_version_ms), LOWORD(record.file_version_ms),
                      HIWORD(record.file_version_ls), LOWORD(record.file_version_ls));
}

VersionNumber ParseVersion(const std::wstring& text) {
  for (wchar_t c : text) {
    // Checked before splitting, so that signs, spaces and letters get this message with the whole
    // text: "-1.0" stops at its first character.
    if (c != L'.' && (c < L'0' || c > L'9')) ThrowError({"Invalid version format: ", text});
  }
  VersionNumber version;
  if (text.empty()) return version;
  // At most four pieces: a fifth part stays glued to the fourth and fails as a number.
  const std::vector<std::wstring> pieces = Split(text, L".", 4);
  int32_t* parts[] = {&version.major, &version.minor, &version.build, &version.revision};
  // The split limit of 4 keeps |i| within |parts|. "1.2" sets major and minor and leaves build and
  // revision at 0.
  for (size_t i = 0; i < pieces.size(); ++i) *parts[i] = ParseInt(pieces[i]);
  return version;
}

int CompareVersions(const std::wstring& a, const std::wstring& b) {
  const VersionNumber x = ParseVersion(a);
  const VersionNumber y = ParseVersion(b);
  const int32_t left[] = {x.major, x.minor, x.build, x.revision};
  const int32_t right[] = {y.major, y.minor, y.build, y.revision};
  for (int i = 0; i < 4; ++i) {
    if (left[i] < right[i]) return -1;
    if (left[i] > right[i]) return 1;
  }
  return 0;
}
