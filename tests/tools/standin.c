/* A stand-in for a system program planted beside a bootstrapper: when it runs, it
   appends its command line to "standin.txt" in its own folder and exits with 0, so a
   test can tell that it ran instead of the real one. */
#include <windows.h>
#include <wchar.h>

int wmain(void) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  wchar_t* name = wcsrchr(path, L'\\');
  if (name == NULL || (size_t)(name + 1 - path) + 12 > MAX_PATH) return 1;
  wcscpy(name + 1, L"standin.txt");
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = GetCommandLineW();
  DWORD written = 0;
  WriteFile(file, line, (DWORD)(wcslen(line) * sizeof(wchar_t)), &written, NULL);
  WriteFile(file, L"\r\n", 2 * sizeof(wchar_t), &written, NULL);
  CloseHandle(file);
  return 0;
}
