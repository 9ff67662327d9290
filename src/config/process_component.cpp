#include "config/process_component.h"

#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/exit_code.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

namespace {

constexpr int32_t kNoProcessExitCode = 0xFFFFFF;

std::wstring CodeText(int32_t code) { return NumberText(static_cast<uint32_t>(code)); }
// "exit code 1603 (0x643): Fatal error during installation.", as every failure names its code.
std::wstring ExitCodeWords(int32_t code) { return Concat({"exit code ", ExitCodeText(code)}); }

// "Error executing '<id>' (<name>): exit code ...", for a code its type does not take.
[[noreturn]] void ThrowFailedCode(const Component& component, int32_t code) {
  ThrowError({"Error executing ", component.LogName(), ": ", ExitCodeWords(code)});
}

// Whether the line holds a /l or /log option (msiexec has no other option that begins
// with l); quoted text is skipped.
bool HasLogOption(const std::wstring& line) {
  bool quoted = false;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == L'"') quoted = !quoted;
    const bool starts_word = i == 0 || line[i - 1] == L' ' || line[i - 1] == L'\t';
    if (!quoted && starts_word && (line[i] == L'/' || line[i] == L'-') && (line[i + 1] | 0x20) == L'l') return true;
  }
  return false;
}

}  // namespace

bool MatchReturnCode(int32_t code, const std::wstring& list) {
  const std::wstring code_text = CodeText(code);
  for (const std::wstring& entry : Split(list, L",")) {
    if (entry.empty()) continue;
    // Ends the search whatever the result: with "!5,7" code 7 gives true and code 5 gives false,
    // and the 7 is never looked at.
    if (entry[0] == L'!') return entry.substr(1) != code_text;
    if (entry == L"none") return false;
    if (entry == L"all" || entry == code_text) return true;
  }
  return false;
}

void ProcessComponent::Exec() {
  std::wstring line = GetCommandLine();
  // Kept only once msiexec was started with it.
  std::wstring log = installer_log;
  installer_log.clear();
  if (!log.empty()) {
    if (HasLogOption(line)) {
      log.clear();
    } else {
      line.append(L" /l*v \"").append(log).append(L"\"");
      LogLine({"-- Windows Installer log: ", log});
    }
  }
  LogLine({"Executing: ", line});
  CheckCommandLine(line);
  started_ = StartProcess(line, 0, FindLoggedProgram(line));
  installer_log = log;
}

std::wstring FindLoggedProgram(const std::wstring& command_line) {
  const std::wstring program = FindProgram(command_line);
  if (!program.empty()) LogLine({"-- Program: ", program});
  return program;
}

void ProcessComponent::Wait(uint32_t /*poll_milliseconds*/) { WaitForProcess(started_.process.get()); }

bool ProcessComponent::IsExecuting() const {
  uint32_t code = 0;
  return started_.process && TryGetProcessExitCode(started_.process.get(), code) && code == STILL_ACTIVE;
}

int32_t ProcessComponent::GetExitCode() const {
  if (!started_.process) return kNoProcessExitCode;
  return static_cast<int32_t>(GetProcessExitCode(started_.process.get()));
}

std::wstring ProcessComponent::AppendTail(const std::wstring& line, const std::wstring& parameters) const {
  std::wstring result = line;
  if (!parameters.empty()) result.append(L" ").append(parameters);
  const std::wstring additional = GetAdditionalArgs();
  // Environment references go first, so a control value containing %TEMP% is inserted afterwards
  // and stays as typed.
  if (!additional.empty()) result.append(L" ").append(ExpandControlValues(ExpandEnvironmentVariables(additional)));
  return result;
}

std::wstring ProcessComponent::QuotedPath(const std::wstring& path, bool keep_guid) {
  if (keep_guid && IsGuidString(path)) return Concat({"\"", path, "\""});
  return Concat({"\"", CombinePath(GetCurrentDirectoryPath(), path), "\""});
}

void WindowsInstallerComponent::Wait(uint32_t poll_milliseconds) {
  ProcessComponent::Wait(poll_milliseconds);
  const int32_t code = GetExitCode();
  if (code == 0 || code == ERROR_SUCCESS_REBOOT_REQUIRED || code == ERROR_SUCCESS_REBOOT_INITIATED) return;
  ThrowFailedCode(*this, code);
}

void ReturnCodeListComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "returncodes_success", returncodes_success);
  ReadAttribute(element, "returncodes_reboot", returncodes_reboot);
  ProcessComponent::Load(element);
}

void ReturnCodeListComponent::Wait(uint32_t poll_milliseconds) {
  ProcessComponent::Wait(poll_milliseconds);
  const int32_t code = GetExitCode();
  if (!returncodes_reboot.empty()) {
    const std::wstring reboot = ExpandAllVariables(returncodes_reboot);
    if (MatchReturnCode(code, reboot)) {
      LogLine({"Component ", LogName(), " return code ", CodeText(code), ", defined as reboot required in '", reboot,
               "'."});
      return;
    }
  }
  if (!returncodes_success.empty()) {
    const std::wstring success = ExpandAllVariables(returncodes_success);
    if (MatchReturnCode(code, success)) {
      LogLine({"Component ", LogName(), " return code ", CodeText(code), ", defined as success in '", success, "'."});
      return;
    }
    ThrowError(
        {"Error executing component ", LogName(), ", return code is not in '", success, "': ", ExitCodeWords(code)});
  }
  if (code != 0) ThrowFailedCode(*this, code);
}

// With mustreboot set the exit code is not read at all, so a failing read cannot throw here.
bool ReturnCodeListComponent::IsRebootRequired() const { return mustreboot || IsRebootReturnCode(GetExitCode()); }

bool ReturnCodeListComponent::IsRebootReturnCode(int32_t code) const {
  return MatchReturnCode(code, ExpandAllVariables(returncodes_reboot));
}

bool WindowsInstallerComponent::IsRebootRequired() const {
  return mustreboot || GetExitCode() == ERROR_SUCCESS_REBOOT_REQUIRED || IsRestartUnderWay();
}

bool WindowsInstallerComponent::IsRestartUnderWay() const { return GetExitCode() == ERROR_SUCCESS_REBOOT_INITIATED; }
