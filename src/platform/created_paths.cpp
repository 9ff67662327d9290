#include "platform/created_paths.h"

#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

// The form paths are compared in: collapsed, without a trailing separator, upper case.
std::wstring Key(const std::wstring& path) {
  std::wstring key = TrimRight(CollapseBackslashes(path), L"\\");
  if (!key.empty()) CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

// Both in comparison form: |key| is |folder| or lies below it.
bool AtOrBelow(const std::wstring& key, const std::wstring& folder) {
  if (key.size() < folder.size() || key.compare(0, folder.size(), folder) != 0) return false;
  return key.size() == folder.size() || key[folder.size()] == L'\\';
}

std::wstring ParentOf(const std::wstring& path) { return TrimRight(GetDirectoryPart(TrimRight(path, L"\\")), L"\\"); }

bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetAttributesAt(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the folder when it holds nothing but empty folders, those included; a link is
// removed as a link, never entered. False when anything stays.
bool RemoveEmptyFolders(const std::wstring& folder) {
  if (!IsLink(folder)) {
    WIN32_FIND_DATAW entry = {};
    FindHandle search = FindFirstFileAt(Concat({folder, "\\*"}), entry);
    if (search) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) RemoveEmptyFolders(Concat({folder, "\\", name}));
      } while (FindNextFileW(search.get(), &entry));
    }
  }
  return RemoveDirectoryAt(folder);
}

// A cabinet may mark what it extracts read-only; that is no reason for the run to leave
// its own file behind.
void MakeDeletable(const std::wstring& file) {
  const DWORD attributes = GetAttributesAt(file);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetAttributesAt(file, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
}

}  // namespace

void CreatedPaths::AddDirectory(const std::wstring& directory) {
  if (!directory.empty()) directories_.push_back({directory, Key(directory)});
}

void CreatedPaths::AddFile(const std::wstring& file) {
  if (FileExists(file) && !IsCreated(file)) {
    replaced_.push_back({file, Key(file)});
    return;
  }
  // The outermost missing folder of the file's own: what writing the file will create.
  std::wstring missing;
  for (std::wstring folder = ParentOf(file); !folder.empty() && !DirectoryExists(folder); folder = ParentOf(folder)) {
    missing = folder;
  }
  AddDirectory(missing);
  files_.push_back({file, Key(file)});
}

bool CreatedPaths::IsCreated(const std::wstring& path) const {
  const std::wstring key = Key(path);
  for (const Entry& directory : directories_) {
    if (AtOrBelow(key, directory.key)) return true;
  }
  for (const Entry& file : files_) {
    if (key == file.key) return true;
  }
  return false;
}

void CreatedPaths::DeleteFolder(const std::wstring& folder) {
  const std::wstring root = Key(folder);
  for (const Entry& file : files_) {
    if (AtOrBelow(file.key, root)) MakeDeletable(file.path);
  }
  DeleteDirectory(folder, kDeleteAll);
  // The parents that the same creation added go too, once nothing else is in them.
  std::wstring top = folder;
  for (std::wstring parent = ParentOf(folder);
       !parent.empty() && IsCreated(parent) && !IsLink(parent) && RemoveDirectoryAt(parent);
       parent = ParentOf(parent)) {
    top = parent;
  }
  const std::wstring gone = Key(top);
  Forget(directories_, gone);
  Forget(files_, gone);
  Forget(replaced_, gone);
}

std::vector<std::wstring> CreatedPaths::RemoveContent(const std::wstring& folder) {
  const std::wstring root = Key(folder);
  for (const Entry& file : files_) {
    if (!AtOrBelow(file.key, root) || !FileExists(file.path)) continue;
    MakeDeletable(file.path);
    RemoveFile(file.path);
  }
  Forget(files_, root);
  // Deepest first, so that a folder is tried once the recorded ones inside it are gone
  // (sorted as they come: a handful of entries, and std::sort's code is larger).
  Entries inside;
  for (const Entry& directory : directories_) {
    if (!AtOrBelow(directory.key, root)) continue;
    inside.push_back(directory);
    for (size_t i = inside.size() - 1; i > 0 && inside[i - 1].key.size() < inside[i].key.size(); --i) {
      std::swap(inside[i - 1], inside[i]);
    }
  }
  std::vector<std::wstring> kept;
  for (const Entry& directory : inside) {
    const std::wstring path = TrimRight(CollapseBackslashes(directory.path), L"\\");
    if (DirectoryExists(path) && !RemoveEmptyFolders(path)) kept.push_back(directory.path);
  }
  Forget(directories_, root);
  for (const Entry& file : replaced_) {
    if (AtOrBelow(file.key, root)) kept.push_back(file.path);
  }
  Forget(replaced_, root);
  return kept;
}

void CreatedPaths::Forget(Entries& entries, const std::wstring& folder_key) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&folder_key](const Entry& entry) { return AtOrBelow(entry.key, folder_key); }),
                entries.end());
}
