// Writes what the running system is detected as to the file named by its argument:
// "code=<n>", "description=<name>", "architecture=<name>" and "fallback=<n>" (the code
// from GetVersionEx alone, as where RtlGetVersion is missing), one per line, or
// "error=<message>" where detection fails. It carries corvane.exe's manifest. The tests
// run it under per-executable Wine version settings, which never touch the other tests
// in the same prefix.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/error.h"
#include "platform/os_info.h"
#include "platform/text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::wstring report;
  try {
    const int32_t code = GetOperatingSystem();
    report = FormatString(L"code=%d\n", static_cast<int>(code)) + L"description=" + OsDescription(code) + L"\n" +
             L"architecture=" + ProcessorArchitectureName(GetProcessorArchitecture()) + L"\n";
    const int32_t fallback = OsCodeFromVersion(ReadOsVersionFields(nullptr), [] { return false; });
    report += FormatString(L"fallback=%d\n", static_cast<int>(fallback));
  } catch (const std::exception& error) {
    report = L"error=" + ErrorText(error) + L"\n";
  }
  FILE* file = _wfopen(argv[1], L"wb");
  if (file == nullptr) return 1;
  const std::string text = WideToAnsi(report);
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  return fclose(file) == 0 && written ? 0 : 1;
}
