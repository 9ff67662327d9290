// The restart continuation: the command line that starts this bootstrapper again after
// a reboot, and its registration under HKEY_LOCAL_MACHINE's Run key, named after the
// running executable's file name. Registry failures throw the registry's messages and
// leave the registration as it was.
#pragma once

#include <string>

// Where the registration lives (HKEY_LOCAL_MACHINE, default view).
constexpr const wchar_t* kRunKeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class InstallerLauncher {
 public:
  std::wstring launcher_path;  // /Launcher: another program to start after the restart
  std::wstring launcher_args;  // /LauncherArgs: appended after this run's own arguments

  // The quoted launcher path (else this executable's full path), every argument of this
  // run exactly as typed, and the launcher arguments.
  std::wstring GetCommand() const;
  // The same for a given raw process command line (as GetCommandLineW gives it).
  std::wstring GetCommand(const std::wstring& raw_command_line) const;
  // GetCommand, " " + extra when extra is not empty, and " /Reboot" unless the text
  // already contains "/Reboot" (case-sensitive).
  std::wstring BuildRebootCommand(const std::wstring& extra) const;
  std::wstring BuildRebootCommand(const std::wstring& extra, const std::wstring& raw_command_line) const;
  // Logs and stores BuildRebootCommand(extra) as the Run value of this executable.
  void WriteRunEntry(const std::wstring& extra) const;
  // Deletes this executable's Run value when it exists; logs nothing.
  void RemoveRunEntry() const;

  // The value name: the running executable's file name.
  static std::wstring RunEntryName();
};
