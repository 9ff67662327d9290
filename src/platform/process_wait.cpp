/*
 * Blocks until a process ends and reads its exit code; the throwing reader is built on the one
 * that returns false.
 */
#include "platform/process_wait.h"

#include "platform/error.h"

void WaitForProcess(HANDLE process) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) ThrowLastError(L"WaitForSingleObject");
}

bool TryGetProcessExitCode(HANDLE process, uint32_t& code) {
  DWORD value = 0;
  if (!GetExitCodeProcess(process, &value)) return false;
  // Written only after a successful read, so a failure leaves the caller's value alone.
  code = value;
  return true;
}

uint32_t GetProcessExitCode(HANDLE process) {
  uint32_t code = 0;
  if (!TryGetProcessExitCode(process, code)) ThrowLastError(L"GetExitCodeProcess");
  return code;
}
