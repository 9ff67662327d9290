#include "pack/work_folder.h"

#include <windows.h>

#include <cwchar>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/text.h"

namespace pack {

const wchar_t kWorkFolderMarker[] = L"corvane-pack.owner";

namespace {

std::wstring MarkerText() {
  const ProcessIdentity process = CurrentProcessIdentity();
  return Concat({"process ", NumberText(static_cast<unsigned long>(process.id)), " started ",
                 NumberText(process.started), "\r\n"});
}

// Whether the marker names a process that is gone. A marker that cannot be read or
// understood says nothing: the folder may be another tool's, or one being made now.
bool OwnerIsGone(const std::wstring& marker) {
  ByteBuffer bytes;
  try {
    bytes = ReadWholeFile(marker);
  } catch (const std::exception&) {
    return false;
  }
  const std::vector<std::wstring> words = Split(Trim(AnsiToWide(std::string(bytes.begin(), bytes.end()))), L" ");
  if (words.size() != 4 || words[0] != L"process" || words[2] != L"started") return false;
  ProcessIdentity owner;
  owner.id = static_cast<uint32_t>(std::wcstoul(words[1].c_str(), nullptr, 10));
  owner.started = std::wcstoull(words[3].c_str(), nullptr, 10);
  return owner.id != 0 && owner.started != 0 && IsProcessGone(owner);
}

// Removes the work folders beside |folder| (with its trailing backslash) whose pack is gone.
void RemoveStaleFolders(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  FindHandle search(FindFirstFileW((folder + L"cvp*.tmp").c_str(), &entry));
  if (!search) return;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      continue;
    }
    const std::wstring stale = folder + entry.cFileName;
    if (!OwnerIsGone(stale + L"\\" + kWorkFolderMarker)) continue;
    try {
      DeleteDirectory(stale, kDeleteAll);
    } catch (const std::exception&) {
      // Another pack may be removing it at the same time; the next one tries again.
    }
  } while (FindNextFileW(search.get(), &entry));
}

}  // namespace

WorkFolder::WorkFolder(const std::wstring& output_path) {
  const std::wstring folder = GetDirectoryPart(output_path);
  RemoveStaleFolders(folder);
  const std::wstring guid = NewGuidString();
  path_ = folder + L"cvp" + guid.substr(1, guid.size() - 2) + L".tmp";
  if (!CreateDirectoryW(path_.c_str(), nullptr)) ThrowLastError(L"Error creating the work folder " + path_);
  try {
    const std::string marker = WideToAnsi(MarkerText());
    WriteWholeFile(path_ + L"\\" + kWorkFolderMarker, ByteBuffer(marker.begin(), marker.end()));
  } catch (const std::exception&) {
    DeleteDirectory(path_, kDeleteAll);
    throw;
  }
}

WorkFolder::~WorkFolder() {
  try {
    DeleteDirectory(path_, kDeleteAll);
  } catch (const std::exception&) {
    // Nothing to report to at this point; the marker lets a later pack remove it.
  }
}

}  // namespace pack
