#include "app/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "app/launcher.h"
#include "app/log.h"
#include "app/session.h"
#include "app/singletons.h"
#include "app/version.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

void AddPair(std::map<std::wstring, std::wstring>& pairs, const std::wstring& text, const wchar_t* message) {
  std::vector<std::wstring> pieces = Split(text, L":", 2);
  if (pieces.size() != 2) ThrowError(message + text);
  pairs[pieces[0]] = pieces[1];
}

}  // namespace

void InstallerCommandLineInfo::ParseParam(const std::wstring& text, bool is_switch, bool /*is_last*/) {
  if (is_switch) {
    expected_value = ExpectNone;
    struct Switch {
      const wchar_t* name;
      void (*apply)(InstallerCommandLineInfo&);
    };
    static const Switch switches[] = {
        {L"?", [](InstallerCommandLineInfo& c) { c.display_help = true; }},
        {L"help", [](InstallerCommandLineInfo& c) { c.display_help = true; }},
        {L"log", [](InstallerCommandLineInfo&) { Log().logging_enabled = true; }},
        {L"logfile", [](InstallerCommandLineInfo& c) { c.expected_value = ExpectLogFile; }},
        {L"configfile", [](InstallerCommandLineInfo& c) { c.expected_value = ExpectConfigFile; }},
        {L"q", [](InstallerCommandLineInfo&) { UILevelSetting().command_line_level = InstallUILevelSilent; }},
        {L"nq", [](InstallerCommandLineInfo&) { UILevelSetting().command_line_level = InstallUILevelFull; }},
        {L"qb", [](InstallerCommandLineInfo&) { UILevelSetting().command_line_level = InstallUILevelBasic; }},
        {L"i", [](InstallerCommandLineInfo&) { Session().sequence = SequenceInstall; }},
        {L"x", [](InstallerCommandLineInfo&) { Session().sequence = SequenceUninstall; }},
        {L"launcher", [](InstallerCommandLineInfo& c) { c.expected_value = ExpectLauncher; }},
        {L"launcherArgs", [](InstallerCommandLineInfo& c) { c.expected_value = ExpectLauncherArgs; }},
        {L"completeCommandArgs", [](InstallerCommandLineInfo& c) { c.expected_value = ExpectCompleteCommandArgs; }},
        {L"extractCab", [](InstallerCommandLineInfo& c) { c.extract_cab = true; }},
        {L"displayCab", [](InstallerCommandLineInfo& c) { c.display_cab = true; }},
        {L"displayConfig", [](InstallerCommandLineInfo& c) { c.display_config = true; }},
        {L"componentArgs", [](InstallerCommandLineInfo& c) { c.expected_value = ExpectComponentArgs; }},
        {L"controlArgs", [](InstallerCommandLineInfo& c) { c.expected_value = ExpectControlArgs; }},
        {L"reboot", [](InstallerCommandLineInfo& c) { c.reboot = true; }},
        {L"nosplash", [](InstallerCommandLineInfo& c) { c.show_splash = false; }},
    };
    for (const Switch& candidate : switches) {
      if (_wcsicmp(text.c_str(), candidate.name) == 0) {
        candidate.apply(*this);
        return;
      }
    }
    ThrowError(L"Invalid command-line parameter: /" + text);
  }

  const ExpectedValue expected = expected_value;
  expected_value = ExpectNone;
  switch (expected) {
    case ExpectLogFile:
      log_file = text;
      Log().SetLogFile(text);
      break;
    case ExpectConfigFile:
      config_file = text;
      break;
    case ExpectLauncher:
      Launcher().launcher_path = text;
      break;
    case ExpectLauncherArgs:
      Launcher().launcher_args = text;
      break;
    case ExpectCompleteCommandArgs:
      complete_command_args = text;
      break;
    case ExpectComponentArgs:
      AddPair(component_args, text, L"Invalid component argument: ");
      break;
    case ExpectControlArgs:
      AddPair(control_args, text, L"Invalid control argument: ");
      break;
    case ExpectNone:
      ThrowError(L"Unexpected command-line argument: " + text);
  }
}

void InstallerCommandLineInfo::Parse(const std::vector<std::wstring>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    const bool is_switch = !argument.empty() && (argument[0] == L'-' || argument[0] == L'/');
    ParseParam(is_switch ? argument.substr(1) : argument, is_switch, i + 1 == arguments.size());
  }
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  int count = 0;
  LocalMemoryHandle owner(CommandLineToArgvW(command_line.c_str(), &count));
  if (!owner) ThrowLastError(L"CommandLineToArgvW");
  wchar_t** argv = static_cast<wchar_t**>(owner.get());
  return std::vector<std::wstring>(argv, argv + count);
}

std::vector<std::wstring> ProcessArguments() {
  std::vector<std::wstring> arguments = SplitCommandLine(GetCommandLineW());
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

std::wstring UsageText() {
  static const wchar_t* const options[] = {
      L" /? or /help : this help screen",
      L" /i : install (default)",
      L" /x : uninstall",
      L" /q : force silent (no UI) mode",
      L" /qb : force basic UI mode",
      L" /nq : force full UI mode",
      L" /Log : enable logging",
      L" /LogFile [path] : specify log file",
      L" /ConfigFile [path] : specify configuration file",
      L" /ExtractCab: extract embedded components",
      L" /DisplayCab: display a list of embedded components",
      L" /DisplayConfig: display a list of configurations",
      L" /ComponentArgs [\"id|display_name\":\"value\" ...] : additional component args",
      L" /ControlArgs [\"id\":\"value\" ...] : additional control values",
      L" /CompleteCommandArgs [args] : additional complete command",
      L" /Launcher [path] : alternate launcher on reboot",
      L" /LauncherArgs [args] : additional launcher args on reboot",
  };
  std::wstring text = L"Usage: " + GetFileNamePart(GetModulePath()) + L" [args]\n\n";
  for (const wchar_t* option : options) {
    text += option;
    text += L"\n";
  }
  text += L"\nBuilt by Corvane (CVN), version ";
  text += kBootstrapperVersion;
  return text;
}
