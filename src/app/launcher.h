// The restart continuation: the command line that starts this bootstrapper again after
// a reboot, and its registration under HKEY_LOCAL_MACHINE's Run key, named after the
// running executable's file name. Registry failures throw the registry's messages and
// leave the registration as it was.
#pragma once

#include <string>

// Where the registration lives (HKEY_LOCAL_MACHINE, default view).
constexpr const wchar_t* kRunKeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Chained restarts. The registered command ends with "/RebootChain:<n>:<key>": the
// component whose id gives <key> caused the last <n> restarts in a row. A component may
// cause kMaxRestartsInARow of them (an update that needs two restarts still works);
// asking for one more right after them fails it instead.
constexpr const wchar_t* kRebootChainSwitch = L"RebootChain";
constexpr unsigned kMaxRestartsInARow = 3;
// The continuation's state follows the chain (command_line.h reads it): where the run
// was and the language chosen, the folder it was started in, the control values.
constexpr const wchar_t* kRebootResumeSwitch = L"RebootResume";
constexpr const wchar_t* kRebootDirectorySwitch = L"RebootDirectory";
// A short key without blanks or quotes for a component's expanded id: FNV-1a over its
// UTF-16 code units (low byte first), as 8 lower-case hexadecimal digits.
std::wstring RebootChainKey(const std::wstring& component_id);
// "/RebootChain:<count>:<key>".
std::wstring RebootChainArgument(unsigned count, const std::wstring& key);

class InstallerLauncher {
 public:
  std::wstring launcher_path;  // /Launcher: another program to start after the restart
  std::wstring launcher_args;  // /LauncherArgs: appended after this run's own arguments

  // The quoted launcher path (else this executable's full path), every argument of this
  // run exactly as typed, and the launcher arguments.
  std::wstring GetCommand() const;
  // The same for a given raw process command line (as GetCommandLineW gives it).
  std::wstring GetCommand(const std::wstring& raw_command_line) const;
  // GetCommand without the state an earlier restart wrote (from its restart chain
  // argument on); " " + extra unless extra is empty or its arguments already stand, in
  // order, among this run's (a run that continues after a restart was started with
  // them); " /Reboot" unless the text already contains "/Reboot" (case-sensitive); then
  // " " + state (the chain and what follows it) when given.
  std::wstring BuildRebootCommand(const std::wstring& extra, const std::wstring& state = std::wstring()) const;
  std::wstring BuildRebootCommand(const std::wstring& extra, const std::wstring& state,
                                  const std::wstring& raw_command_line) const;
  // Logs and stores BuildRebootCommand(extra, state) as the Run value of this executable.
  void WriteRunEntry(const std::wstring& extra, const std::wstring& state = std::wstring()) const;
  // Deletes this executable's Run value when it exists; logs nothing.
  void RemoveRunEntry() const;

  // The value name: the running executable's file name.
  static std::wstring RunEntryName();
};
