// The parsed command line: a value that the entry applies (the log, the UI level, the
// sequence and the argument maps go into the session's state) and hands to whoever needs
// the rest (the configuration manager the document and the listing mode, the driver the
// restart and completion switches). Parsing touches nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "platform/ui_level.h"
#include "session/session.h"

class InstallerCommandLineInfo {
 public:
  InstallerCommandLineInfo();
  ~InstallerCommandLineInfo();
  InstallerCommandLineInfo(const InstallerCommandLineInfo&);
  InstallerCommandLineInfo& operator=(const InstallerCommandLineInfo&);

  enum ExpectedValue : int32_t {
    ExpectNone = 0,
    ExpectLogFile = 1,
    ExpectConfigFile = 2,
    ExpectLauncher = 3,
    ExpectLauncherArgs = 4,
    ExpectCompleteCommandArgs = 5,
    ExpectComponentArgs = 6,
    ExpectControlArgs = 7,
    ExpectRebootChain = 8,
    ExpectRebootResume = 9,
    ExpectRebootDirectory = 10,
    ExpectResultFile = 11,
    ExpectLayout = 12,
  };

  std::wstring config_file;
  // /Log, and the /LogFile name as given (the log expands it when it is applied).
  bool log = false;
  std::wstring log_file;
  // The last of /q, /qb and /nq; not set without one.
  InstallUILevel ui_level = InstallUILevelNotSet;
  // The last of /i and /x.
  InstallSequence sequence = SequenceInstall;
  // /Launcher and /LauncherArgs.
  InstallerLauncher launcher;
  std::map<std::wstring, std::wstring> component_args;
  std::map<std::wstring, std::wstring> control_args;
  ExpectedValue expected_value = ExpectNone;
  std::wstring complete_command_args;
  bool extract_cab = false;
  bool display_cab = false;
  bool display_help = false;
  bool reboot = false;
  bool display_config = false;
  bool show_splash = true;
  // /NoRestart: a restart a component needs is registered but left to the caller.
  bool no_restart = false;
  // /Layout: the folder to write an offline layout into; empty without the switch.
  std::wstring layout;
  // /RebootChain, written by the restart entry: the component with this key caused the
  // last reboot_chain_count restarts in a row. Empty key and 0 without the switch.
  std::wstring reboot_chain_key;
  unsigned reboot_chain_count = 0;
  // The rest of the continuation, written by the restart entry after the chain (see
  // launcher.h). /RebootResume:<n>:<sequence>:<keys>:<language id>:<language>: the
  // configuration that was running (its number among the run's, from 1; 0 without the
  // switch), its sequence (0 install, 1 uninstall), the keys of its components that are
  // not to run again (comma-separated: a key's 8 digits are found only as a whole), and
  // the language chosen (id 0: none).
  // /RebootDirectory:<path>: the folder the run was started in.
  unsigned resume_configuration = 0;
  InstallSequence resume_sequence = SequenceInstall;
  std::wstring resume_components;
  int32_t language_id = 0;
  std::wstring language;
  std::wstring directory;
  // /ResultFile, as given: where the run's result goes as JSON (run_result.h).
  std::wstring result_file;

  // One process argument; for a switch, text is the argument without its "-" or "/".
  // A value switch also takes its value as "/Switch:value".
  void ParseParam(const std::wstring& text, bool is_switch, bool is_last);
  // Every argument in order; an argument starting with "-" or "/" is a switch. The first
  // bad argument throws, and the switches before it stay parsed; so does a /ResultFile
  // after it, so that the error reaches the result file too.
  void Parse(const std::vector<std::wstring>& arguments);

 private:
  // "<count>:<key>", count a positive decimal number; otherwise "Invalid reboot chain: <text>".
  void ParseRebootChain(const std::wstring& text);
  // "<n>:<0 or 1>:<keys>:<language id>:<language>", n a positive decimal number;
  // otherwise "Invalid restart continuation: <text>".
  void ParseRebootResume(const std::wstring& text);
};

// A raw command line split by the platform's rules; the first piece is the program.
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);
// The process's arguments without the executable's name.
std::vector<std::wstring> ProcessArguments();
// Appends " " and the argument in quotes, its quotes and the backslashes before them
// escaped, so that the platform's rules read it back exactly.
void AppendArgument(std::wstring& command_line, const std::wstring& argument);
// The usage text shown by /? and /help.
std::wstring UsageText();
