#include "app/launcher.h"

#include <windows.h>

#include <algorithm>

#include "app/command_line.h"
#include "app/log.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

std::wstring InstallerLauncher::GetCommand() const { return GetCommand(GetCommandLineW()); }

std::wstring InstallerLauncher::GetCommand(const std::wstring& raw_command_line) const {
  std::wstring command = L"\"" + (launcher_path.empty() ? GetModulePath() : launcher_path) + L"\"";
  const std::vector<std::wstring> arguments = SplitCommandLine(raw_command_line);
  size_t skip = arguments.empty() ? 0 : arguments[0].size();
  if (arguments.size() > 1) {
    // The arguments go on exactly as they were typed, so the next run parses them alike.
    if (!raw_command_line.empty() && raw_command_line[0] == L'"') skip += 2;
    std::wstring rest = Trim(raw_command_line.substr(std::min(skip, raw_command_line.size())));
    command += L" " + rest;
  }
  if (!launcher_args.empty()) command += L" " + launcher_args;
  return command;
}

std::wstring InstallerLauncher::BuildRebootCommand(const std::wstring& extra) const {
  return BuildRebootCommand(extra, GetCommandLineW());
}

std::wstring InstallerLauncher::BuildRebootCommand(const std::wstring& extra,
                                                   const std::wstring& raw_command_line) const {
  std::wstring command = GetCommand(raw_command_line);
  if (!extra.empty()) command += L" " + extra;
  if (command.find(L"/Reboot") == std::wstring::npos) command += L" /Reboot";
  return command;
}

std::wstring InstallerLauncher::RunEntryName() { return GetFileNamePart(GetModulePath()); }

void InstallerLauncher::WriteRunEntry(const std::wstring& extra) const {
  const std::wstring command = BuildRebootCommand(extra);
  const std::wstring name = RunEntryName();
  LogLine(std::wstring(L"Writing HKEY_LOCAL_MACHINE\\") + kRunKeyPath + L"\\" + name + L": " + command);
  SetRegistryString(kRunKeyPath, name, command);
}

void InstallerLauncher::RemoveRunEntry() const {
  const std::wstring name = RunEntryName();
  if (RegistryValueExists(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, name)) {
    DeleteRegistryValue(kRunKeyPath, name);
  }
}
