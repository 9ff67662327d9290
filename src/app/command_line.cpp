#include "app/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "session/version.h"

namespace {

bool IsSwitch(const std::wstring& argument) {
  return !argument.empty() && (argument[0] == L'-' || argument[0] == L'/');
}

// A positive decimal count of at most four digits; 0 for any other text.
unsigned CountOf(const std::wstring& text) {
  const bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of(L"0123456789") == std::wstring::npos;
  return digits ? static_cast<unsigned>(ParseInt(text)) : 0;
}

// Text without a colon is refused with the message given. The split stops at two pieces, so
// further colons stay in the value: "dir:C:\Data" stores "C:\Data" under "dir". A repeated key
// keeps the last value.
void AddPair(std::map<std::wstring, std::wstring>& pairs, const std::wstring& text, const wchar_t* message) {
  std::vector<std::wstring> pieces = Split(text, L":", 2);
  if (pieces.size() != 2) ThrowError({message, text});
  pairs[pieces[0]] = pieces[1];
}

}  // namespace

// Made by the application and by each driver: one body for all its members, not one
// at each place.
__attribute__((noinline)) InstallerCommandLineInfo::InstallerCommandLineInfo() = default;
InstallerCommandLineInfo::~InstallerCommandLineInfo() = default;
InstallerCommandLineInfo::InstallerCommandLineInfo(const InstallerCommandLineInfo&) = default;
InstallerCommandLineInfo& InstallerCommandLineInfo::operator=(const InstallerCommandLineInfo&) = default;

void InstallerCommandLineInfo::ParseParam(const std::wstring& text, bool is_switch, bool is_last) {
  if (is_switch) {
    expected_value = ExpectNone;
    // A switch either takes the next argument as its value or has an effect of its own.
    struct Switch {
      const wchar_t* name;
      ExpectedValue value;
      void (*apply)(InstallerCommandLineInfo&);
    };
    static const Switch switches[] = {
        {L"?", ExpectNone, [](InstallerCommandLineInfo& c) { c.display_help = true; }},
        {L"help", ExpectNone, [](InstallerCommandLineInfo& c) { c.display_help = true; }},
        {L"log", ExpectNone, [](InstallerCommandLineInfo& c) { c.log = true; }},
        {L"logfile", ExpectLogFile, nullptr},
        {L"configfile", ExpectConfigFile, nullptr},
        {L"q", ExpectNone, [](InstallerCommandLineInfo& c) { c.ui_level = InstallUILevelSilent; }},
        {L"nq", ExpectNone, [](InstallerCommandLineInfo& c) { c.ui_level = InstallUILevelFull; }},
        {L"qb", ExpectNone, [](InstallerCommandLineInfo& c) { c.ui_level = InstallUILevelBasic; }},
        {L"i", ExpectNone, [](InstallerCommandLineInfo& c) { c.sequence = SequenceInstall; }},
        {L"x", ExpectNone, [](InstallerCommandLineInfo& c) { c.sequence = SequenceUninstall; }},
        {L"launcher", ExpectLauncher, nullptr},
        {L"launcherArgs", ExpectLauncherArgs, nullptr},
        {L"completeCommandArgs", ExpectCompleteCommandArgs, nullptr},
        {L"extractCab", ExpectNone, [](InstallerCommandLineInfo& c) { c.extract_cab = true; }},
        {L"displayCab", ExpectNone, [](InstallerCommandLineInfo& c) { c.display_cab = true; }},
        {L"displayConfig", ExpectNone, [](InstallerCommandLineInfo& c) { c.display_config = true; }},
        {L"componentArgs", ExpectComponentArgs, nullptr},
        {L"controlArgs", ExpectControlArgs, nullptr},
        {L"reboot", ExpectNone, [](InstallerCommandLineInfo& c) { c.reboot = true; }},
        {L"nosplash", ExpectNone, [](InstallerCommandLineInfo& c) { c.show_splash = false; }},
        {L"NoRestart", ExpectNone, [](InstallerCommandLineInfo& c) { c.no_restart = true; }},
        {kRebootChainSwitch, ExpectRebootChain, nullptr},
        {kRebootResumeSwitch, ExpectRebootResume, nullptr},
        {kRebootDirectorySwitch, ExpectRebootDirectory, nullptr},
        {L"resultFile", ExpectResultFile, nullptr},
        {L"layout", ExpectLayout, nullptr},
    };
    for (const Switch& candidate : switches) {
      if (_wcsicmp(text.c_str(), candidate.name) != 0) continue;
      if (candidate.value != ExpectNone) {
        expected_value = candidate.value;
      } else {
        candidate.apply(*this);
      }
      return;
    }
    // "/Switch:value" gives a value switch its value in the same argument, so that the
    // value may begin with "/" or "-". No switch name holds a colon, so no command line
    // that worked before reads differently.
    const size_t colon = text.find(L':');
    if (colon != std::wstring::npos) {
      const std::wstring name = text.substr(0, colon);
      for (const Switch& candidate : switches) {
        if (candidate.value == ExpectNone || _wcsicmp(name.c_str(), candidate.name) != 0) continue;
        expected_value = candidate.value;
        ParseParam(text.substr(colon + 1), false, is_last);
        return;
      }
    }
    ThrowError({"Invalid command-line parameter: /", text});
  }

  const ExpectedValue expected = expected_value;
  expected_value = ExpectNone;
  switch (expected) {
    case ExpectLogFile:
      log_file = text;
      break;
    case ExpectConfigFile:
      config_file = text;
      break;
    case ExpectLauncher:
      launcher.launcher_path = text;
      break;
    case ExpectLauncherArgs:
      launcher.launcher_args = text;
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
    case ExpectRebootChain:
      ParseRebootChain(text);
      break;
    case ExpectRebootResume:
      ParseRebootResume(text);
      break;
    case ExpectRebootDirectory:
      directory = text;
      break;
    case ExpectResultFile:
      result_file = text;
      break;
    case ExpectLayout:
      layout = text;
      break;
    case ExpectNone:
      ThrowError({"Unexpected command-line argument: ", text});
  }
}

void InstallerCommandLineInfo::ParseRebootChain(const std::wstring& text) {
  const std::vector<std::wstring> pieces = Split(text, L":", 2);
  const unsigned count = pieces.size() == 2 ? CountOf(pieces[0]) : 0;
  if (count == 0 || pieces[1].empty()) ThrowError({"Invalid reboot chain: ", text});
  reboot_chain_count = count;
  reboot_chain_key = pieces[1];
}

void InstallerCommandLineInfo::ParseRebootResume(const std::wstring& text) {
  const std::vector<std::wstring> pieces = Split(text, L":", 5);
  const unsigned number = pieces.size() == 5 ? CountOf(pieces[0]) : 0;
  if (number == 0 || (pieces[1] != L"0" && pieces[1] != L"1")) ThrowError({"Invalid restart continuation: ", text});
  resume_configuration = number;
  resume_sequence = pieces[1] == L"1" ? SequenceUninstall : SequenceInstall;
  resume_components = pieces[2];
  language_id = ParseInt(pieces[3]);
  language = pieces[4];
}

void InstallerCommandLineInfo::Parse(const std::vector<std::wstring>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    const bool is_switch = IsSwitch(argument);
    try {
      ParseParam(is_switch ? argument.substr(1) : argument, is_switch, i + 1 == arguments.size());
    } catch (const std::exception&) {
      // After the bad argument only /ResultFile is looked for, in both its forms.
      for (size_t j = i + 1; j < arguments.size(); ++j) {
        const std::wstring& later = arguments[j];
        if (later.size() < 11 || !IsSwitch(later) || _wcsnicmp(&later[1], L"resultFile", 10) != 0) continue;
        if (later.size() == 11 && j + 1 < arguments.size() && !IsSwitch(arguments[j + 1])) {
          result_file = arguments[j + 1];
        } else if (later[11] == L':') {
          result_file = later.substr(12);
        }
      }
      throw;
    }
  }
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  int count = 0;
  // CommandLineToArgvW returns the pointers and the strings in one block of local memory; the
  // handle owns it, and the strings are copied into the vector before it goes.
  LocalMemoryHandle owner(CommandLineToArgvW(command_line.c_str(), &count));
  if (!owner) ThrowLastError({"CommandLineToArgvW"});
  wchar_t** argv = static_cast<wchar_t**>(owner.get());
  return std::vector<std::wstring>(argv, argv + count);
}

std::vector<std::wstring> ProcessArguments() {
  std::vector<std::wstring> arguments = SplitCommandLine(GetCommandLineW());
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

void AppendArgument(std::wstring& command_line, const std::wstring& argument) {
  command_line += L" \"";
  size_t backslashes = 0;
  // Backslashes are literal unless a quote follows them: before a quote inside (which
  // is escaped) and before the closing quote, each is doubled.
  for (size_t i = 0; i <= argument.size(); ++i) {
    const wchar_t c = i < argument.size() ? argument[i] : L'"';
    if (c == L'"') {
      for (size_t n = backslashes; n > 0; --n) command_line += L'\\';
      if (i < argument.size()) command_line += L'\\';
    }
    backslashes = c == L'\\' ? backslashes + 1 : 0;
    command_line += c;
  }
}

std::wstring UsageText() {
  // One narrow text, half the bytes of wide lines.
  static const char kOptions[] =
      " /? or /help : this help screen\n"
      " /i : install (default)\n"
      " /x : uninstall\n"
      " /q : force silent (no UI) mode\n"
      " /qb : force basic UI mode\n"
      " /nq : force full UI mode\n"
      " /Log : enable logging\n"
      " /LogFile [path] : specify log file\n"
      " /ConfigFile [path] : specify configuration file\n"
      " /ExtractCab: extract embedded components\n"
      " /DisplayCab: display a list of embedded components\n"
      " /DisplayConfig: display a list of configurations\n"
      " /ComponentArgs \"id|display_name\":\"value\" : additional component args, one pair per switch\n"
      " /ControlArgs \"id\":\"value\" : additional control value, one pair per switch\n"
      " /CompleteCommandArgs [args] : additional complete command\n"
      " /Launcher [path] : alternate launcher on reboot\n"
      " /LauncherArgs [args] : additional launcher args on reboot\n"
      " /nosplash : do not show the splash window\n"
      " /ResultFile [path] : write the run's result as JSON\n"
      " /NoRestart : never restart the machine (exit code 3010)\n"
      " /Layout [folder] : copy the setup and every file it downloads into a folder\n";
  return Concat({"Usage: ", GetFileNamePart(GetModulePath()), " [args]\n\n", kOptions,
                 "\nBuilt by Corvane (CVN), version ", kBootstrapperVersion});
}
