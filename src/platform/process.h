// Environment lookups, process starts and waits, shell opening and the restart request.
// Stateless; safe on any thread. Failures throw std::exception (error.h) carrying
// the failing call and the system's text; a process that was started is never killed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/handles.h"

// The value of an environment variable; empty text when it is not defined.
std::wstring GetEnvironmentValue(const std::wstring& name);

// Where a program named by its bare file name (no folder in it) is found: the system
// folder, the Windows folder, the folders of PATH that are fully qualified (a relative
// entry would mean the current folder), then the executable's folder; never the current
// folder, which for a setup.exe is often the Downloads folder it came from. ".exe" is
// added to a name without an extension, as CreateProcess adds it. Empty text when the
// name is found nowhere (or is no bare name).
std::wstring FindProgramFile(const std::wstring& file_name);
// The program a command line starts, by that rule: its first word, or the quoted text it
// begins with. Empty text for an empty line and for a program named with a folder, which
// Windows takes as written. A bare name found nowhere throws the error of a start that
// found nothing ("0x80070002 - CreateProcessW: <line>: ...").
std::wstring FindProgram(const std::wstring& command_line);

// Starts the line with CreateProcessW (inherited environment and current directory, no
// handle inheritance) exactly as given: the caller expanded what its text refers to, and
// a value someone typed into it must reach the program unchanged. With |program| (a
// full path) that program runs, and the line is its command line as it sees it;
// without, FindProgram's program, or the line's own path when it names one.
ProcessHandles StartProcess(const std::wstring& command_line, DWORD creation_flags,
                            const std::wstring& program = std::wstring());
// Starts the line as a detached process and does not wait for it; |program| as for
// StartProcess.
void RunDetached(const std::wstring& command_line, const std::wstring& program = std::wstring());
// Starts the line, waits for it without a time limit and gives its exit code.
uint32_t RunAndWait(const std::wstring& command_line, const std::wstring& program = std::wstring());

// For a process started with StartProcess; the handle stays its owner's.
// Returns when the process has ended (no time limit); throws LastErrorText of
// "WaitForSingleObject" when the wait fails.
void WaitForProcess(HANDLE process);
// The exit code (259, STILL_ACTIVE, while it runs); false when it cannot be read.
bool TryGetProcessExitCode(HANDLE process, uint32_t& code);
// The same; throws LastErrorText of "GetExitCodeProcess" when it cannot be read.
uint32_t GetProcessExitCode(HANDLE process);

// Opens the text (as given, like StartProcess) through the shell's default verb: a
// leading quoted part or the first word is the file, the rest its parameters. On
// success |result| (if given) receives 0; a shell result of 32 or less is stored there
// and thrown as an error, except 0, which is stored only.
void ShellOpen(const std::wstring& command, int* result = nullptr);

// Whether the process runs with administrator rights: the token's elevation where Windows
// has one (Vista and later), else membership of Administrators. False when neither can
// be read.
bool IsProcessElevated();

// A process as it can be told from a later one that got the same id: the id and the time
// it started (FILETIME units). 16 bytes, as the run's marker files hold it.
struct ProcessIdentity {
  uint32_t id = 0;
  uint32_t unused = 0;  // keeps |started| at its alignment, zero
  uint64_t started = 0;
};
ProcessIdentity CurrentProcessIdentity();
// Whether the process is gone: no process has that id, the one that has it started at
// another time, or it has ended. One that cannot be asked about counts as running.
bool IsProcessGone(const ProcessIdentity& process);
// Whether the file's owner is this process's user, or its token's owner (Administrators,
// for an elevated run): what another user made is never taken for this user's.
bool IsOwnedByThisUser(const std::wstring& path);

// Enables the shutdown privilege and asks Windows to restart (applications are not
// forced to close). Returns once the request is made; the caller ends its run.
void RebootSystem();
