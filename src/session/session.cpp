#include "session/session.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "session/log.h"

InstallerSession::InstallerSession() : guid(NewGuidString()) { created_paths.admins_only = IsProcessElevated(); }

std::wstring InstallerSession::GetCabPath(bool no_create) {
  if (no_create) return temp_cab_path;
  // A clean-up deletes the folder while the session goes on; a later configuration
  // (its license, #CABPATH, its cabinets) then needs it again, under the same name.
  if (temp_cab_path.empty() || !DirectoryExists(temp_cab_path)) {
    const bool admins_only = created_paths.admins_only;
    const std::wstring parent =
        admins_only ? Concat({GetSystemWindowsDirectoryPath(), "\\Temp\\"}) : GetTemporaryDirectory();
    if (temp_cab_path.empty()) {
      created_paths.RemoveLeftoverFolders(parent, LogRemovedLeftover);
    }
    const std::wstring made = CreateDirectories(parent);  // a temporary folder that is missing
    temp_cab_path = CreateNewFolder(parent, temp_cab_path.empty() ? guid : GetFileNamePart(temp_cab_path), admins_only);
    created_paths.AddDirectory(made.empty() ? temp_cab_path : made);
    created_paths.Mark(temp_cab_path);
    LogLine({"Created temporary folder: ", temp_cab_path});
  }
  return temp_cab_path;
}

void LogRemovedLeftover(const std::wstring& folder) { LogLine({"Removed a killed run's folder: ", folder}); }

std::wstring SequenceName(int sequence) {
  switch (sequence) {
    case SequenceInstall:
      return L"install";
    case SequenceUninstall:
      return L"uninstall";
    default:
      ThrowUnsupportedSequence(sequence);
  }
}

void ThrowUnsupportedSequence(int sequence) {
  ThrowError({"Unsupported install sequence: ", NumberText(sequence), "."});
}
