#include "app/launcher.h"

#include <windows.h>

#include <algorithm>

#include "app/command_line.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "session/log.h"

std::wstring InstallerLauncher::GetCommand() const { return GetCommand(GetCommandLineW()); }

std::wstring InstallerLauncher::GetCommand(const std::wstring& raw_command_line) const {
  std::wstring command = Concat({"\"", (launcher_path.empty() ? GetModulePath() : launcher_path), "\""});
  const std::vector<std::wstring> arguments = SplitCommandLine(raw_command_line);
  size_t skip = arguments.empty() ? 0 : arguments[0].size();
  if (arguments.size() > 1) {
    // The arguments go on exactly as they were typed, so the next run parses them alike.
    if (!raw_command_line.empty() && raw_command_line[0] == L'"') skip += 2;
    std::wstring rest = Trim(raw_command_line.substr(std::min(skip, raw_command_line.size())));
    command.append(L" ").append(rest);
  }
  if (!launcher_args.empty()) command.append(L" ").append(launcher_args);
  return command;
}

namespace {

// The arguments of a text that holds arguments only (no program name in front).
std::vector<std::wstring> ArgumentsOf(const std::wstring& text) {
  std::vector<std::wstring> arguments = SplitCommandLine(Concat({"x ", text}));
  arguments.erase(arguments.begin());
  return arguments;
}

// Whether |part| stands, in order and without gaps, among |arguments|.
bool ContainsArguments(const std::vector<std::wstring>& arguments, const std::vector<std::wstring>& part) {
  if (part.empty()) return true;
  return std::search(arguments.begin(), arguments.end(), part.begin(), part.end()) != arguments.end();
}

}  // namespace

std::wstring RebootChainKey(const std::wstring& component_id) {
  uint32_t hash = 2166136261u;
  for (wchar_t unit : component_id) {
    for (uint32_t byte : {static_cast<uint32_t>(unit) & 0xFF, (static_cast<uint32_t>(unit) >> 8) & 0xFF}) {
      hash = (hash ^ byte) * 16777619u;
    }
  }
  return FormatString(L"%08x", hash);
}

std::wstring RebootChainArgument(unsigned count, const std::wstring& key) {
  return Concat({"/", kRebootChainSwitch, ":", NumberText(count), ":", key});
}

std::wstring InstallerLauncher::BuildRebootCommand(const std::wstring& extra, const std::wstring& state) const {
  return BuildRebootCommand(extra, state, GetCommandLineW());
}

std::wstring InstallerLauncher::BuildRebootCommand(const std::wstring& extra, const std::wstring& state,
                                                   const std::wstring& raw_command_line) const {
  // What an earlier restart wrote starts at its chain, which this process wrote without
  // quotes; the new state takes its place.
  const std::wstring typed = raw_command_line.substr(0, raw_command_line.find(Concat({" /", kRebootChainSwitch, ":"})));
  std::wstring command = GetCommand(typed);
  // A run that continues after a restart already carries the extra arguments: adding
  // them again would make the entry grow with every restart.
  std::vector<std::wstring> arguments = SplitCommandLine(typed);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  if (!extra.empty() && !ContainsArguments(arguments, ArgumentsOf(extra))) command.append(L" ").append(extra);
  if (command.find(L"/Reboot") == std::wstring::npos) command += L" /Reboot";
  if (!state.empty()) command.append(L" ").append(state);
  return command;
}

std::wstring InstallerLauncher::RunEntryName() { return GetFileNamePart(GetModulePath()); }

void InstallerLauncher::WriteRunEntry(const std::wstring& extra, const std::wstring& state) const {
  const std::wstring command = BuildRebootCommand(extra, state);
  const std::wstring name = RunEntryName();
  LogLine({"Writing HKEY_LOCAL_MACHINE\\", kRunKeyPath, "\\", name, ": ", command});
  SetRegistryString(kRunKeyPath, name, command);
}

void InstallerLauncher::RemoveRunEntry() const {
  const std::wstring name = RunEntryName();
  if (RegistryValueExists(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, name)) {
    DeleteRegistryValue(kRunKeyPath, name);
  }
}
