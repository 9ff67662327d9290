// The running Windows version, locale and processor: detection, the operating-system
// code table, LCID types and processor architecture names. Nothing is cached; every
// call asks the system again. Failures throw std::exception (see error.h).
// The filter rules over these values are in os_filter.h.
#pragma once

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
  std::wstring service_pack;  // the CSD text, "Service Pack 2" and the like
  uint16_t service_pack_major = 0;
  uint16_t service_pack_minor = 0;
  uint16_t suite_mask = 0;
  uint8_t product_type = 0;  // 1 is a workstation
  int server_r2 = 0;         // GetSystemMetrics(SM_SERVERR2)
};

// GetVersionEx with the extended record, else the basic one (the extended fields
// stay 0); throws LastErrorText("GetVersionEx") when both fail.
OsVersionFields ReadOsVersionFields();

// The code for a version record. The NT 4 hotfix test is asked only for an NT 4
// "Service Pack 6"; unknown versions throw "Unsupported operating system, major=...".
int32_t OsCodeFromVersion(const OsVersionFields& version, const std::function<bool()>& nt4_sp6a_hotfix_installed);

// The code of the running system, detected afresh on every call.
int32_t GetOperatingSystem();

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

// Whether this 32-bit process runs on a 64-bit Windows (false when the system cannot say).
bool IsWow64();
// The machine's PROCESSOR_ARCHITECTURE value: a 64-bit Windows gives 9 (x64) even to
// this 32-bit process.
uint16_t GetProcessorArchitecture();
// Exact name lookups over the PROCESSOR_ARCHITECTURE names ("x86" ... "ia32onwin64").
uint16_t ProcessorArchitectureFromName(const std::wstring& name);
std::wstring ProcessorArchitectureName(uint16_t value);
