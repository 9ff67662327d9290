// Waiting for a started process and reading its exit code: the calls a component needs
// after StartProcess (process.h) handed it the process. Stateless; the handle stays the
// caller's.
#pragma once

#include <windows.h>

#include <cstdint>

// Returns when the process has ended (no time limit); throws LastErrorText of
// "WaitForSingleObject" when the wait fails.
void WaitForProcess(HANDLE process);
// The exit code (259, STILL_ACTIVE, while it runs); false when it cannot be read.
bool TryGetProcessExitCode(HANDLE process, uint32_t& code);
// The same; throws LastErrorText of "GetExitCodeProcess" when it cannot be read.
uint32_t GetProcessExitCode(HANDLE process);
