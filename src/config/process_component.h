// The base of every component type that starts a process: it keeps the started
// process's information, waits for it and reads its exit code, and judges that code by
// the Windows Installer rules or by the return-code lists. The process and thread
// handles stay open while the component lives; starting again releases the earlier ones.
#pragma once

// Included first so that GetCommandLine (a Win32 name mapped to GetCommandLineW) names
// the same member in every translation unit.
#include <windows.h>

#include <cstdint>
#include <string>

#include "config/component.h"
#include "platform/handles.h"

// Whether the code (as unsigned decimal text) is accepted by the comma-separated list:
// the first deciding entry decides. "!x" decides always (true when x is not the code),
// "none" gives false, "all" or the code itself gives true; empty entries are skipped,
// nothing is trimmed, comparisons are exact. No deciding entry gives false.
bool MatchReturnCode(int32_t code, const std::wstring& list);

class ProcessComponent : public Component {
 public:
  using Component::Component;

  // Builds the line for the session's sequence and UI level (logging its details),
  // without starting anything.
  virtual std::wstring GetCommandLine() const = 0;
  // GetCommandLine, "Executing: <line>" in the log, CheckCommandLine, and the process
  // start (with "-- Program: <path>" when the line names its program by a bare name).
  void Exec() override;
  // Waits without limit for the process (the interval is not used); throws
  // "WaitForSingleObject" with the system's text when the wait fails.
  void Wait(uint32_t poll_milliseconds) override;
  // True while the process exists and its exit code reads as 259 (STILL_ACTIVE).
  bool IsExecuting() const override;
  // 16777215 (0xFFFFFF) before a process was started; throws "GetExitCodeProcess" with
  // the system's text when the code cannot be read.
  int32_t GetExitCode() const override;

 protected:
  // The common tail: " <parameters>" when given, then " " + GetAdditionalArgs() when
  // not empty. The line and the parameters arrive expanded; the additional arguments,
  // text of the command line, get their environment references and control values
  // here. Nothing is expanded twice, so a value someone typed reaches the program as is.
  std::wstring AppendTail(const std::wstring& line, const std::wstring& parameters) const;
  // The expanded path, made absolute against the current directory, in double quotes;
  // with |keep_guid| a product or patch code stays as it is (quoted).
  static std::wstring QuotedPath(const std::wstring& path, bool keep_guid);
  // Refuses a line before its process starts, after it was logged; every line passes
  // here (an empty one fails at the process start).
  virtual void CheckCommandLine(const std::wstring& /*line*/) const {}

 private:
  ProcessHandles started_;
};

// cmd and exe: a program of the document's own, judged by its return-code lists.
class ReturnCodeListComponent : public ProcessComponent {
 public:
  using ProcessComponent::ProcessComponent;

  std::wstring returncodes_success;
  std::wstring returncodes_reboot;

  // The two lists, then the common attributes.
  void Load(const TiXmlElement* element) override;
  // The process wait, then the lists applied to the exit code: a reboot code or a
  // success code succeeds (with its log line); without a success list only 0 does.
  void Wait(uint32_t poll_milliseconds) override;
  // `mustreboot`, or IsRebootReturnCode of the exit code.
  bool IsRebootRequired() const override;
  // MatchReturnCode of the code against the expanded `returncodes_reboot`.
  virtual bool IsRebootReturnCode(int32_t code) const;
};

// msi, msu and msp: run by msiexec or wusa.exe, judged by the Windows Installer exit codes.
class WindowsInstallerComponent : public ProcessComponent {
 public:
  using ProcessComponent::ProcessComponent;

  // The process wait, then 0, 3010 (a restart is needed) and 1641 (the installer began
  // the restart) succeed; any other code throws "Error executing '<id>' (<name>): ...".
  void Wait(uint32_t poll_milliseconds) override;
  // `mustreboot`, or the exit code is 3010 or 1641.
  bool IsRebootRequired() const override;
  // The exit code is 1641: Windows Installer began the restart.
  bool IsRestartUnderWay() const override;
};

// The program of a command line (FindProgram: the system folders, PATH, the executable's
// folder, never the current folder), with "-- Program: <path>" in the log when the line
// names it by a bare name; empty when the line names a path.
std::wstring FindLoggedProgram(const std::wstring& command_line);
