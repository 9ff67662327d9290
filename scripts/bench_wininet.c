/* The benchmark's bare WinINet client, what a download under Wine can do at best:
 *   bench_wininet.exe <url> <file>
 * reads the URL in pieces of 1 MiB straight into the file, nothing else (no progress,
 * no cache, no checks). scripts/bench.py builds it with the cross compiler and times it
 * beside corvane.exe's download. Exit code 0 when the whole body arrived. */
#include <windows.h>
#include <wininet.h>

#include <stdlib.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HINTERNET session = InternetOpenW(L"bench", INTERNET_OPEN_TYPE_DIRECT, NULL, NULL, 0);
  HINTERNET request =
      session ? InternetOpenUrlW(session, argv[1], NULL, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
              : NULL;
  HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  const DWORD size = 1 << 20;
  char* buffer = malloc(size);
  if (request == NULL || file == INVALID_HANDLE_VALUE || buffer == NULL) return 1;
  for (;;) {
    DWORD read = 0, written = 0;
    if (!InternetReadFile(request, buffer, size, &read)) return 1;
    if (read == 0) break;
    if (!WriteFile(file, buffer, read, &written, NULL) || written != read) return 1;
  }
  CloseHandle(file);
  InternetCloseHandle(request);
  InternetCloseHandle(session);
  return 0;
}
