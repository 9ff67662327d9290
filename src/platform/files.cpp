#include "platform/files.h"

#include <sddl.h>

#include <cwchar>
#include <new>

#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

std::wstring SeparatorSplit(const std::wstring& path, bool directory_part) {
  size_t separator = path.rfind(L'\\');
  if (separator == std::wstring::npos) separator = path.rfind(L'/');
  if (separator == std::wstring::npos) return directory_part ? std::wstring() : path;
  return directory_part ? path.substr(0, separator + 1) : path.substr(separator + 1);
}

// Existence test shared by FileExists and DirectoryExists: missing entries (errors 2 and 3)
// are false; anything else, an access error included, is a failure worth reporting.
bool HasAttributes(const std::wstring& path, DWORD* attributes) {
  *attributes = GetAttributesAt(path);
  if (*attributes != INVALID_FILE_ATTRIBUTES) return true;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), Concat({"GetFileAttributesW: ", path})));
}

// One call that fills a 260-character buffer and returns the length written. A length
// of MAX_PATH or more means the text did not fit and the buffer holds nothing usable.
// (A function pointer, not a template: one copy serves every caller.)
std::wstring DirectoryFromCall(UINT (*call)(wchar_t*, UINT), const wchar_t* context) {
  wchar_t buffer[MAX_PATH] = {};
  UINT length = call(buffer, MAX_PATH);
  if (length >= MAX_PATH) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  if (length == 0 || length >= MAX_PATH) ThrowLastError(context);
  return std::wstring(buffer, length);
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  // The first answer is the size the second needs, its terminating zero included.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
  full.resize(length < size ? length : 0);
  return full;
}

std::wstring ExtendedPath(const std::wstring& path) {
  const bool literal = path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' &&
                       (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\';
  std::wstring full = literal ? std::wstring() : FullPath(path);
  if (full.size() < MAX_PATH - 12) return path;
  // "C:\..." becomes "\\?\C:\...", and "\\server\share\..." "\\?\UNC\server\share\...".
  const bool share = full[1] == L'\\';
  full.replace(0, share ? 1 : 0, share ? L"\\\\?\\UNC" : L"\\\\?\\");
  return full;
}

FileHandle OpenFileAt(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                      bool admins_only) {
  return FileHandle(CreateFileW(ExtendedPath(path).c_str(), access, share,
                                const_cast<SECURITY_ATTRIBUTES*>(admins_only ? AdminsOnlySecurity() : nullptr),
                                disposition, flags, nullptr));
}

DWORD CallOnPath(PathCall call, const std::wstring& path, DWORD attributes) {
  const std::wstring extended = ExtendedPath(path);
  const wchar_t* text = extended.c_str();
  switch (call) {
    case PathCall::kGetAttributes:
      return GetFileAttributesW(text);
    case PathCall::kSetAttributes:
      return SetFileAttributesW(text, attributes);
    case PathCall::kDeleteFile:
      return DeleteFileW(text);
    case PathCall::kCreateDirectory: {
      const SECURITY_ATTRIBUTES* security = attributes ? AdminsOnlySecurity() : nullptr;
      if (attributes && !security) return FALSE;
      return CreateDirectoryW(text, const_cast<SECURITY_ATTRIBUTES*>(security));
    }
    case PathCall::kRemoveDirectory:
      break;
  }
  return RemoveDirectoryW(text);
}

const SECURITY_ATTRIBUTES* AdminsOnlySecurity() {
  // Made on first use and kept for the process. Full control for Administrators (BA) and
  // SYSTEM (SY), read and execute for Users (BU), each for the folder and what it holds
  // (OICI); P: protected, nothing inherited.
  static SECURITY_ATTRIBUTES security = {sizeof(security), nullptr, FALSE};
  if (!security.lpSecurityDescriptor) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
                                                         SDDL_REVISION_1, &security.lpSecurityDescriptor, nullptr);
  }
  return security.lpSecurityDescriptor ? &security : nullptr;
}

FindHandle FindFirstFileAt(const std::wstring& pattern, WIN32_FIND_DATAW& entry) {
  return FindHandle(FindFirstFileW(ExtendedPath(pattern).c_str(), &entry));
}

bool MoveFileAt(const std::wstring& source, const std::wstring& destination) {
  return MoveFileExW(ExtendedPath(source).c_str(), ExtendedPath(destination).c_str(), MOVEFILE_REPLACE_EXISTING) !=
         FALSE;
}

bool FileExists(const std::wstring& path) {
  DWORD attributes = 0;
  return HasAttributes(path, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::wstring& path) {
  std::wstring collapsed = CollapseBackslashes(path);
  if (collapsed.empty()) return false;
  DWORD attributes = 0;
  return HasAttributes(collapsed, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SameWindowsPath(const std::wstring& a, const std::wstring& b) {
  const std::vector<std::wstring> left = Split(a, L"\\"), right = Split(b, L"\\");
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    const std::wstring one = TrimRight(left[i], L". "), other = TrimRight(right[i], L". ");
    if (CompareStringOrdinal(one.c_str(), static_cast<int>(one.size()), other.c_str(), static_cast<int>(other.size()),
                             TRUE) != CSTR_EQUAL) {
      return false;
    }
  }
  return true;
}

std::wstring CreateTemporaryFile() {
  std::wstring directory = GetTemporaryDirectory();
  wchar_t buffer[MAX_PATH] = {};
  // Unique number 0: the platform picks the name and creates the empty file.
  if (GetTempFileNameW(directory.c_str(), L"cv", 0, buffer) == 0) ThrowLastError({"GetTempFileNameW"});
  return buffer;
}

void RemoveFile(const std::wstring& path) {
  if (!DeleteFileAt(path)) ThrowLastError({"Error deleting \"", path, "\""});
}

void FileCopy(const std::wstring& source, const std::wstring& destination) {
  if (!CopyFileW(ExtendedPath(source).c_str(), ExtendedPath(destination).c_str(), TRUE)) {
    ThrowLastError({"Error copying \"", source, "\" to \"", destination, "\""});
  }
}

void FileMove(const std::wstring& source, const std::wstring& destination) {
  // One step: a destination deleted before a move that then failed would be lost.
  if (!MoveFileAt(source, destination)) {
    ThrowLastError({"Error moving \"", source, "\" to \"", destination, "\""});
  }
}

uint64_t LargeFileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(ExtendedPath(path).c_str(), GetFileExInfoStandard, &data)) {
    ThrowLastError({"Error getting file attributes of ", path});
  }
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

uint32_t FileSize(const std::wstring& path) {
  const uint64_t size = LargeFileSize(path);
  if ((size >> 32) != 0) ThrowError({"File ", path, " is > 2GB (", NumberText(static_cast<uint32_t>(size >> 32)), ")"});
  return static_cast<uint32_t>(size);
}

namespace {

ByteBuffer ReadWholeFileWithSharing(const std::wstring& path, DWORD share_mode) {
  const uint32_t size = FileSize(path);
  if (size == 0) return ByteBuffer();
  // One read of a signed count cannot take 2 GB or more (nor could a 32-bit process hold
  // it); such a file must fail rather than read as empty.
  if (size > 0x7FFFFFFFu) ThrowError({"File ", path, " is > 2GB (", NumberText(size), " bytes)"});
  FileHandle file = OpenFileAt(path, GENERIC_READ, share_mode, OPEN_EXISTING);
  if (!file) ThrowLastError({"Error opening \"", path, "\""});
  ByteBuffer data;
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    ThrowError({"Not enough memory to read \"", path, "\" (", NumberText(size), " bytes)"});
  }
  DWORD read = 0;
  if (!ReadFile(file.get(), data.data(), size, &read, nullptr)) ThrowLastError({"Error reading \"", path, "\""});
  if (read != size) ThrowLastError({"Invalid number of bytes read from \"", path, "\""});
  return data;
}

}  // namespace

ByteBuffer ReadWholeFile(const std::wstring& path) { return ReadWholeFileWithSharing(path, 0); }

ByteBuffer ReadWholeFileShared(const std::wstring& path) {
  return ReadWholeFileWithSharing(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
}

void WriteWholeFile(const std::wstring& path, const void* data, size_t size) {
  FileHandle file = OpenFileAt(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (!file) ThrowLastError({"Error opening ", path});
  if (size == 0) return;
  const DWORD length = static_cast<DWORD>(size);
  DWORD written = 0;
  if (!WriteFile(file.get(), data, length, &written, nullptr)) {
    ThrowLastError({"Error writing ", NumberText(length), " byte(s) to \"", path, "\""});
  }
  if (written != length) ThrowError("Invalid number of bytes written.");
}

std::wstring GetDirectoryPart(const std::wstring& path) {
  static const std::wstring file_scheme = L"file://";
  if (StartsWith(path, file_scheme)) return Concat({file_scheme, GetDirectoryPart(path.substr(file_scheme.size()))});
  return SeparatorSplit(path, true);
}

std::wstring GetFileNamePart(const std::wstring& path) { return SeparatorSplit(path, false); }

std::wstring SafeFileName(const std::wstring& text) {
  std::wstring name = text;
  for (wchar_t& c : name) {
    if (c < 0x20 || wcschr(L"<>:\"/\\|?*", c)) c = L'_';
  }
  return name;
}

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The length of the part that ".." never climbs above: "X:\", "\\server\share\", "\".
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t end = 2;
    for (int parts = 0; parts < 2 && end < path.size(); ++parts) {
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      if (end < path.size()) ++end;
    }
    return end;
  }
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// Resolves the parts that are exactly "." or ".."; every other name stays as written.
std::wstring ResolveDotParts(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\")) return path;  // the \\?\ form is taken literally by Windows too
  const size_t root = RootLength(path);
  std::vector<std::wstring> parts;
  size_t start = root;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::wstring part = path.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty() && parts.back() != L"..")
        parts.pop_back();
      else if (root == 0)
        parts.push_back(part);
    } else if (part != L"." && !(part.empty() && end < path.size())) {
      parts.push_back(part);  // an empty last part keeps a trailing backslash
    }
    start = end + 1;
  }
  std::wstring result = path.substr(0, root);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += L'\\';
    result += parts[i];
  }
  return result;
}

}  // namespace

std::wstring CombinePath(const std::wstring& directory, const std::wstring& relative) {
  if (directory.empty() && relative.empty()) ThrowError({"Error combining \"", directory, "\" and \"", relative, "\""});
  const size_t relative_root = RootLength(relative);
  std::wstring joined;
  if (directory.empty() || relative_root >= 2) {
    joined = relative;
  } else if (relative_root == 1) {
    std::wstring root = directory.substr(0, RootLength(directory));  // "\\x" goes to the root of the directory
    if (!root.empty() && IsSeparator(root.back())) root.pop_back();
    joined = Concat({root, relative});
  } else if (relative.empty()) {
    joined = directory;
  } else {
    joined = Concat({directory, IsSeparator(directory.back()) ? L"" : L"\\", relative});
  }
  return ResolveDotParts(joined);
}

std::wstring GetModulePath() {
  return DirectoryFromCall([](wchar_t* buffer, UINT size) -> UINT { return GetModuleFileNameW(nullptr, buffer, size); },
                           L"GetModuleFileNameW");
}

std::wstring GetModuleDirectory() { return GetDirectoryPart(GetModulePath()); }

std::wstring GetTemporaryDirectory() {
  return DirectoryFromCall([](wchar_t* buffer, UINT size) -> UINT { return GetTempPathW(size, buffer); },
                           L"GetTempPathW");
}

std::wstring GetCurrentDirectoryPath() {
  return DirectoryFromCall([](wchar_t* buffer, UINT size) -> UINT { return GetCurrentDirectoryW(size, buffer); },
                           L"Error in GetCurrentDirectoryW");
}

bool SetCurrentDirectoryPath(const std::wstring& path) { return SetCurrentDirectoryW(path.c_str()) != FALSE; }

std::wstring GetSystemDirectoryPath() {
  return DirectoryFromCall([](wchar_t* buffer, UINT size) -> UINT { return GetSystemDirectoryW(buffer, size); },
                           L"GetSystemDirectoryW");
}

std::wstring GetWindowsDirectoryPath() {
  return DirectoryFromCall([](wchar_t* buffer, UINT size) -> UINT { return GetWindowsDirectoryW(buffer, size); },
                           L"GetWindowsDirectoryW");
}

std::wstring GetSystemWindowsDirectoryPath() {
  return DirectoryFromCall([](wchar_t* buffer, UINT size) -> UINT { return GetSystemWindowsDirectoryW(buffer, size); },
                           L"GetSystemWindowsDirectoryW");
}

namespace {

// "\\?\" and "\\.\" (paths handed to the file system as they are) and "\\" (a UNC
// path): the leading separators that collapsing must keep.
size_t PrefixLength(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return 4;
  if (StartsWith(path, L"\\\\")) return 2;
  return 0;
}

// The end of the |count| pieces that follow |start|, with the separator after the last.
size_t SkipPieces(const std::wstring& path, size_t start, int count) {
  size_t end = start;
  for (int i = 0; i < count && end < path.size(); ++i) {
    const size_t separator = path.find(L'\\', end);
    end = separator == std::wstring::npos ? path.size() : separator + 1;
  }
  return end;
}

// The part of a collapsed path that names no folder anyone can create: "\\server\share\",
// "\\?\UNC\server\share\", "\\?\C:\" (or another volume), or "\" for a path rooted on
// the current drive; empty for the rest, whose first piece ("C:") simply exists.
std::wstring PathRoot(const std::wstring& path) {
  const size_t prefix = PrefixLength(path);
  if (prefix == 4) {
    const bool unc = _wcsnicmp(path.c_str() + 4, L"UNC\\", 4) == 0;
    return path.substr(0, unc ? SkipPieces(path, 8, 2) : SkipPieces(path, 4, 1));
  }
  if (prefix == 2) return path.substr(0, SkipPieces(path, 2, 2));
  return StartsWith(path, L"\\") ? L"\\" : L"";
}

}  // namespace

std::wstring CollapseBackslashes(const std::wstring& path) {
  // A UNC or device prefix is kept as it is: collapsed, "\\server\share" would name a
  // folder of the current drive.
  const size_t prefix = PrefixLength(path);
  std::wstring result = path.substr(0, prefix);
  for (size_t i = prefix; i < path.size(); ++i) {
    const bool separator = path[i] == L'\\';
    if (separator && !result.empty() && result.back() == L'\\') continue;
    result.push_back(path[i]);
  }
  return result;
}

std::wstring CreateDirectories(const std::wstring& path, bool admins_only) {
  const std::wstring collapsed = CollapseBackslashes(path);
  // The root is kept whole: building "\a\b" as "a\b" would create it under the current
  // directory, and a share or volume is no folder to create.
  const std::wstring root = PathRoot(collapsed);
  std::wstring created;
  std::wstring current = root;
  for (const std::wstring& piece : Split(collapsed.substr(root.size()), L"\\")) {
    if (piece.empty()) continue;
    if (!current.empty() && current.back() != L'\\') current += L'\\';
    current += piece;
    if (DirectoryExists(current)) continue;
    if (!CreateDirectoryAt(current, admins_only)) ThrowLastError({"Error in CreateDirectory: ", current});
    if (created.empty()) created = current;
  }
  return created;
}

std::wstring CreateNewFolder(const std::wstring& parent, const std::wstring& name, bool admins_only) {
  std::wstring path = parent + name;
  for (int attempt = 0; !CreateDirectoryAt(path, admins_only); ++attempt) {
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 9) ThrowLastError({"Error in CreateDirectory: ", path});
    path = parent + NewGuidString();
  }
  return path;
}

bool DeleteDirectory(const std::wstring& path, int flags) {
  if (flags <= 0) ThrowError("Missing flags");
  const std::wstring collapsed = CollapseBackslashes(path);
  // The search and the deletions both use this base, so that what is deleted is what
  // was enumerated (trimming the leading backslash too would search another folder).
  const std::wstring base = TrimRight(collapsed, L"\\");
  // A junction or directory link is removed as the link it is: entering it would delete
  // its target's content, which lies outside this folder. (Asked without the trailing
  // backslash, which would answer for the target.)
  const DWORD own = GetAttributesAt(base);
  if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if ((flags & kDeleteSelf) == 0) return false;
    if (!RemoveDirectoryAt(base)) ThrowLastError({"Error deleting directory: ", collapsed});
    return true;
  }
  const std::wstring pattern = Concat({base, "\\*"});
  bool result = true;
  bool found = false;
  WIN32_FIND_DATAW entry = {};
  FindHandle search = FindFirstFileAt(pattern, entry);
  if (search) {
    found = true;
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = Concat({base, "\\", name});
      const DWORD attributes = entry.dwFileAttributes;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link among the entries: removed, never entered (see above).
        if ((flags & kDeleteRecursive) != 0 && !RemoveDirectoryAt(full)) {
          ThrowLastError({"Error deleting ", full});
        }
      } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if ((flags & kDeleteRecursive) != 0 && !DeleteDirectory(full, flags)) result = false;
      } else if ((flags & kDeleteFiles) != 0) {
        if (!DeleteFileAt(full)) ThrowLastError({"Error deleting ", full});
      } else {
        result = false;
      }
    } while (FindNextFileW(search.get(), &entry));
  }
  const DWORD error = GetLastError();
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
      error != ERROR_NO_MORE_FILES) {
    ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), L"Error in FindFirst/NextFile"));
  }
  search.reset();  // the directory cannot be removed while it is being searched
  if (found && result && (flags & kDeleteSelf) != 0) {
    if (!RemoveDirectoryAt(collapsed)) ThrowLastError({"Error deleting directory: ", collapsed});
  }
  return result;
}

bool ResourceExists(HMODULE module, const std::wstring& name, const std::wstring& type) {
  return FindResourceW(module, name.c_str(), type.c_str()) != nullptr;
}
