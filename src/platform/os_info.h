// The running Windows version, locale and processor: detection, the operating-system
// code table, LCID types and processor architecture names. Nothing is cached; every
// call asks the system again. Failures throw std::exception (see error.h).
// The filter rules over these values are the document's: config/os_filter.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// Operating-system codes: later systems of a family have larger codes.
constexpr int32_t kOsNotSet = -1;

// The fields of the version record and system metric that decide the code.
struct OsVersionFields {
  uint32_t platform = 0;  // VER_PLATFORM_WIN32_WINDOWS (1) or VER_PLATFORM_WIN32_NT (2)
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;         // tells Windows 10 from 11 and the servers of version 10.0 apart
  std::wstring service_pack;  // the CSD text, "Service Pack 2" and the like
  uint16_t service_pack_major = 0;
  uint16_t service_pack_minor = 0;
  uint16_t suite_mask = 0;
  uint8_t product_type = 0;  // 1 is a workstation
  int server_r2 = 0;         // GetSystemMetrics(SM_SERVERR2)
};

// ntdll's RtlGetVersion: the true version, whatever the executable's manifest says.
using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOW*);

// The version record from |rtl_get_version| with the extended record; where that is
// null or fails, GetVersionEx with the extended record, else the basic one (the
// extended fields stay 0). Throws LastErrorText("GetVersionEx") when all fail.
OsVersionFields ReadOsVersionFields(RtlGetVersionFunction* rtl_get_version);

// The code for a version record. The NT 4 hotfix test is asked only for an NT 4
// "Service Pack 6". An NT newer than 10.0 gets the newest code of its kind (win11 or
// winServer2025); other unknown versions throw "Unsupported operating system, major=...".
int32_t OsCodeFromVersion(const OsVersionFields& version, const std::function<bool()>& nt4_sp6a_hotfix_installed);
// For an NT newer than 10.0, the log line that names the version seen and the system it
// is treated as; empty text for every other record.
std::wstring NewerWindowsNote(const OsVersionFields& version);

// The code of the running system, detected afresh on every call (RtlGetVersion, looked
// up at run time, else GetVersionEx).
int32_t GetOperatingSystem();
// NewerWindowsNote of the running system.
std::wstring GetNewerWindowsNote();

// Exact identifier lookup ("winXPsp2"); empty text gives kOsNotSet.
int32_t OsCodeFromName(const std::wstring& name);
// The display name of a code; kOsNotSet gives empty text.
std::wstring OsDescription(int32_t code);
// The display name of the running system, as the log banners print it.
std::wstring GetOperatingSystemDescription();

// Which locale identifier the configurations are matched against.
enum LcidType : int32_t {
  kLcidUserExe = 0,  // the language of the system directory's user.exe
  kLcidSystem = 1,   // GetSystemDefaultLCID
  kLcidUser = 2,     // GetUserDefaultLCID
};

// "UserExe", "System", "User" or empty (as "User"), compared exactly.
LcidType LcidTypeFromName(const std::wstring& name);
uint32_t GetLcid(LcidType type);

// The machine's PROCESSOR_ARCHITECTURE value: a 64-bit Windows gives 9 (x64) even to
// this 32-bit process, and an ARM64 Windows 12 (arm64), although it runs the process
// emulated. From IsWow64Process2's native machine where Windows has it, else from
// GetNativeSystemInfo.
uint16_t GetProcessorArchitecture();
// PROCESSOR_ARCHITECTURE_UNKNOWN: what an unknown machine maps to.
constexpr uint16_t kUnknownArchitecture = 0xFFFF;
// The PROCESSOR_ARCHITECTURE value of an IMAGE_FILE_MACHINE_* value (I386, ARMNT,
// IA64, AMD64, ARM64), or kUnknownArchitecture.
uint16_t ProcessorArchitectureFromMachine(uint16_t machine);
// Exact name lookups over the PROCESSOR_ARCHITECTURE names ("x86" ... "ia32onwin64",
// "arm64").
uint16_t ProcessorArchitectureFromName(const std::wstring& name);
std::wstring ProcessorArchitectureName(uint16_t value);
