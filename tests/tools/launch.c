/* Starts the command line that follows its own name, prints the child's process id
   at once and its whole 32-bit exit code at the end, and exits with that code.
   The wine command only passes on the low 8 bits of an exit code. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static const wchar_t* SkipOwnName(const wchar_t* line) {
  int quoted = 0;
  while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
    if (*line == L'"') quoted = !quoted;
    ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

int wmain(void) {
  const wchar_t* rest = SkipOwnName(GetCommandLineW());
  size_t length = wcslen(rest);
  wchar_t* command = (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (length + 1) * sizeof(wchar_t));
  if (command == NULL) return 1;
  memcpy(command, rest, length * sizeof(wchar_t));
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  ZeroMemory(&startup, sizeof(startup));
  startup.cb = sizeof(startup);
  if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    printf("error=%lu\n", GetLastError());
    fflush(stdout);
    return 1;
  }
  printf("pid=%lu\n", process.dwProcessId);
  fflush(stdout);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  printf("exit=%ld\n", (long)code);
  fflush(stdout);
  return (int)code;
}
