// Files, paths, directories and GUID text: thin functions over the file system that the
// rest of the system calls. Every failure throws (error.h) with a message that names the
// operation and the path; nothing is retried and no partial result is returned.
// Paths are wide Windows paths; none is normalised unless a function says so. Any length
// works: each function hands the system the ExtendedPath of what it is given, so callers
// pass ordinary paths and messages name the paths as the callers gave them.
// Version records and dotted versions live in file_version.h, GUID text in guid.h;
// both are included here so that one include gives the whole set.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_version.h"
#include "platform/guid.h"
#include "platform/handles.h"

// The content of a whole file.
using ByteBuffer = std::vector<unsigned char>;

// The full path (GetFullPathNameW: relative to the current directory, "." and ".."
// resolved, "/" made "\"), at any length; empty text when the system makes none.
std::wstring FullPath(const std::wstring& path);
// The path to hand to a file-system call. One shorter than a folder's classic limit
// (MAX_PATH - 12) once full stays as given; a longer one becomes the extended form of its
// full path, "\\?\C:\..." or "\\?\UNC\server\share\...", which Windows takes at
// any length but literally: no "." or "..", no "/", hence the full path first. A path
// already in the "\\?\" or "\\.\" form stays as it is.
std::wstring ExtendedPath(const std::wstring& path);

// The file system's own calls on one path, made with its ExtendedPath: each gives what
// the system gives, and GetLastError tells why it failed. For code that makes such a call
// itself (the functions below, extraction, transfers, the log).
// With |admins_only| a file it creates gets AdminsOnlySecurity.
FileHandle OpenFileAt(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags = FILE_ATTRIBUTE_NORMAL, bool admins_only = false);
FindHandle FindFirstFileAt(const std::wstring& pattern, WIN32_FIND_DATAW& entry);
// MoveFileExW with MOVEFILE_REPLACE_EXISTING.
bool MoveFileAt(const std::wstring& source, const std::wstring& destination);
// The calls that take a path alone (and the attributes to set): one function makes them
// all, which keeps the program small.
enum class PathCall { kGetAttributes, kSetAttributes, kDeleteFile, kCreateDirectory, kRemoveDirectory };
DWORD CallOnPath(PathCall call, const std::wstring& path, DWORD attributes = 0);
inline DWORD GetAttributesAt(const std::wstring& path) { return CallOnPath(PathCall::kGetAttributes, path); }
inline bool SetAttributesAt(const std::wstring& path, DWORD attributes) {
  return CallOnPath(PathCall::kSetAttributes, path, attributes) != 0;
}
inline bool DeleteFileAt(const std::wstring& path) { return CallOnPath(PathCall::kDeleteFile, path) != 0; }
// With |admins_only| the folder gets AdminsOnlySecurity, set as it is made.
inline bool CreateDirectoryAt(const std::wstring& path, bool admins_only = false) {
  return CallOnPath(PathCall::kCreateDirectory, path, admins_only) != 0;
}

// For the folders an elevated run makes for itself: a protected access list (nothing
// inherited from the parent, whose own list may let users create files) that lets
// Administrators and SYSTEM change what is inside and Users read and run it, handed to
// the creation so that there is no moment at which others may write. Null when Windows
// could not make it (the creation then fails).
const SECURITY_ATTRIBUTES* AdminsOnlySecurity();
inline bool RemoveDirectoryAt(const std::wstring& path) { return CallOnPath(PathCall::kRemoveDirectory, path) != 0; }

// True when the path names an existing entry that is not a directory; false when it or
// its folder is missing (errors 2 and 3). Any other failure throws.
bool FileExists(const std::wstring& path);
// The same test for directories, on the collapsed path; empty text is false.
bool DirectoryExists(const std::wstring& path);

// A new empty file in the temporary directory; returns its full path.
std::wstring CreateTemporaryFile();
void RemoveFile(const std::wstring& path);
// Never overwrites: an existing destination makes the copy fail.
void FileCopy(const std::wstring& source, const std::wstring& destination);
// Replaces an existing destination.
void FileMove(const std::wstring& source, const std::wstring& destination);
// Sizes of 4 GB and more throw "File <path> is > 2GB (<high part>)": for files that
// must fit in 32 bits (cabinets, resources, whole reads).
uint32_t FileSize(const std::wstring& path);
// Any size: for files that may be large (downloads, copies).
uint64_t LargeFileSize(const std::wstring& path);
// An empty file gives an empty buffer and is not opened. Files of 2 GB and more throw
// instead of reading as empty.
ByteBuffer ReadWholeFile(const std::wstring& path);
// The same, letting others keep the file open for reading meanwhile: for tools that read
// an executable that may be running (a bootstrapper template) or a file open in an editor.
ByteBuffer ReadWholeFileShared(const std::wstring& path);
// Creates or truncates the file; an empty buffer leaves an empty file.
void WriteWholeFile(const std::wstring& path, const void* data, size_t size);
inline void WriteWholeFile(const std::wstring& path, const ByteBuffer& data) {
  WriteWholeFile(path, data.data(), data.size());
}

// Everything up to and including the last "\" (else the last "/"); empty without one.
// A "file://" prefix is kept in front of the rest's directory part.
std::wstring GetDirectoryPart(const std::wstring& path);
// The text after the last "\" (else the last "/"), or the whole path without one.
std::wstring GetFileNamePart(const std::wstring& path);
// The text with every character that Windows refuses in a file name (< > : " / \ | ? *
// and control characters) replaced by "_".
std::wstring SafeFileName(const std::wstring& text);
// PathCombineW's rules, applied to the text: a fully qualified relative part stands alone,
// one that begins with "\" goes to the directory's root, parts that are exactly "." or ".."
// resolve. Other names stay as written (no "..name" is shortened) and there is no length limit.
std::wstring CombinePath(const std::wstring& directory, const std::wstring& relative);

// Whether two relative paths name one file on Windows: part by part, with letter case,
// trailing dots and trailing blanks not counting ("DIR.\\x.txt" is "dir\\X.txt", "y.txt." is
// "y.txt"), as Windows reads a name it is asked to create.
bool SameWindowsPath(const std::wstring& a, const std::wstring& b);

// Well-known directories, each from one platform call into a 260-character buffer.
// A result that does not fit the buffer throws like a failed call.
std::wstring GetModulePath();
std::wstring GetModuleDirectory();     // with its trailing backslash
std::wstring GetTemporaryDirectory();  // with its trailing backslash
std::wstring GetCurrentDirectoryPath();
// Makes |path| the current directory; false when it cannot be (the folder is gone).
bool SetCurrentDirectoryPath(const std::wstring& path);
std::wstring GetSystemDirectoryPath();
std::wstring GetWindowsDirectoryPath();
std::wstring GetSystemWindowsDirectoryPath();

// Runs of backslashes become one, except a leading "\\" (UNC) or "\\?\" / "\\.\", which
// stays; runs before every directory operation.
std::wstring CollapseBackslashes(const std::wstring& path);
// Creates the path with its missing parents; returns the outermost directory it created,
// or empty text when everything existed, so callers can remove exactly what they made.
// A share ("\\server\share") or volume root is never created, only what lies below it.
// With |admins_only| every folder it creates gets AdminsOnlySecurity.
std::wstring CreateDirectories(const std::wstring& path, bool admins_only = false);
// Makes |parent|\|name| (a single folder; |parent| with its trailing backslash), or, when
// anything of that name is there already (in a folder anyone may create in, it may be
// someone else's), |parent|\<a new GUID>; returns what it made. Throws "Error in
// CreateDirectory: <path>" with the system's text otherwise.
std::wstring CreateNewFolder(const std::wstring& parent, const std::wstring& name, bool admins_only);

// Bits for DeleteDirectory.
enum DeleteFlags : int {
  kDeleteFiles = 1,      // delete the files found
  kDeleteSelf = 2,       // remove the directory once it is emptied
  kDeleteRecursive = 4,  // recurse into subdirectories with the same flags
  kDeleteAll = 7,
};
// True when everything asked for was deleted; a missing directory gives true.
// Flags of 0 or less throw "Missing flags". A reparse point (junction, directory link),
// the path itself or one found inside, is never entered: with kDeleteSelf (for the path)
// or kDeleteRecursive (for an entry) the link alone is removed, else it stays.
bool DeleteDirectory(const std::wstring& path, int flags);

// True when FindResourceW finds the resource; a name or type "#123" is the number 123.
bool ResourceExists(HMODULE module, const std::wstring& name, const std::wstring& type);
