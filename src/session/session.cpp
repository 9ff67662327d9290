#include "session/session.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

InstallerSession::InstallerSession() : guid(NewGuidString()) {}

std::wstring InstallerSession::GetCabPath(bool no_create) {
  if (no_create) return temp_cab_path;
  // A clean-up deletes the folder while the session goes on; a later configuration
  // (its license, #CABPATH, its cabinets) then needs it again, under the same name.
  if (temp_cab_path.empty() || !DirectoryExists(temp_cab_path)) {
    std::wstring path = CombinePath(GetTemporaryDirectory(), guid);
    created_paths.AddDirectory(CreateDirectories(path));
    temp_cab_path = path;
  }
  return temp_cab_path;
}

std::wstring SequenceName(int sequence) {
  switch (sequence) {
    case SequenceInstall: return L"install";
    case SequenceUninstall: return L"uninstall";
    default: ThrowError({"Unsupported install sequence: ", NumberText(sequence), "."});
  }
}
