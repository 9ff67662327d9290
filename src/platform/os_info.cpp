/*
 * Turns what Windows reports about itself into the program's own numeric codes, names and
 * descriptions for systems, languages and processors. The version is read into a plain record
 * first, and a separate function that touches the system only through a callback maps that record
 * to a code, so the mapping can be run on made-up versions. Descriptions and name lookups go
 * through one table, which has to contain each code the mapping can return. Nothing is kept
 * between calls: each question about the running system reads it again. Values without a match
 * throw, except that versions above 10.0 count as the newest known system and an unmatched machine
 * value leads to a second way of asking.
 */
#include "platform/os_info.h"

#include <windows.h>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/file_version.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

// Ties the code the mapping returns to the name accepted as input and the text shown to people.
struct OsEntry {
  int32_t code;
  const char* name;
  const char* description;
};

// In the stored order; lookups are linear, by identifier or by code. The texts are
// ASCII, kept narrow (half the bytes) and widened when asked for.
const OsEntry kOsTable[] = {
    {5, "win95", "Windows 95"},
    {10, "win95osr2", "Windows 95 OSR2"},
    {14, "win95Max", "Windows 95+"},
    {15, "win98", "Windows 98"},
    {20, "win98se", "Windows 98 Second Edition"},
    {24, "win98Max", "Windows 98+"},
    {25, "winME", "Windows ME"},
    {29, "winMEMax", "Windows ME+"},
    {30, "winNT4", "Windows NT 4"},
    {35, "winNT4sp6", "Windows NT 4 Sp6"},
    {40, "winNT4sp6a", "Windows NT 4 Sp6a"},
    {44, "winNT4Max", "Windows NT 4+"},
    {45, "win2000", "Windows 2000"},
    {50, "win2000sp1", "Windows 2000 Sp1"},
    {55, "win2000sp2", "Windows 2000 Sp2"},
    {60, "win2000sp3", "Windows 2000 Sp3"},
    {65, "win2000sp4", "Windows 2000 Sp4"},
    {74, "win2000Max", "Windows 2000+"},
    {75, "winXP", "Windows XP"},
    {80, "winXPsp1", "Windows XP Sp1"},
    {82, "winXPsp2", "Windows XP Sp2"},
    {84, "winXPsp3", "Windows XP Sp3"},
    {89, "winXPMax", "Windows XP+"},
    {90, "winServer2003", "Windows Server 2003"},
    {92, "winServer2003sp1", "Windows Server 2003 Sp1"},
    {94, "winServer2003sp2", "Windows Server 2003 Sp2"},
    {91, "winServer2003R2", "Windows Server 2003 R2"},
    {93, "winServer2003R2sp1", "Windows Server 2003 R2 Sp1"},
    {95, "winServer2003R2sp2", "Windows Server 2003 R2 Sp2"},
    {99, "winServer2003Max", "Windows Server 2003+"},
    {110, "winServer2008", "Windows Server 2008"},
    {111, "winServer2008R2", "Windows Server 2008 R2"},
    {119, "winServer2008Max", "Windows Server 2008+"},
    {100, "winVista", "Windows Vista"},
    {102, "winVistaSp1", "Windows Vista Sp1"},
    {103, "winVistaSp2", "Windows Vista Sp2"},
    {109, "winVistaMax", "Windows Vista+"},
    {120, "win7", "Windows 7"},
    {129, "win7Max", "Windows 7+"},
    {130, "win8", "Windows 8"},
    {135, "winServer2012", "Windows Server 2012"},
    {139, "win8Max", "Windows 8+"},
    {140, "win81", "Windows 8.1"},
    {145, "winServer2012R2", "Windows Server 2012 R2"},
    {149, "win81Max", "Windows 8.1+"},
    {150, "win10", "Windows 10"},
    {155, "winServer2016", "Windows Server 2016"},
    {156, "winServer2019", "Windows Server 2019"},
    {157, "winServer2022", "Windows Server 2022"},
    {159, "win10Max", "Windows 10+"},
    {160, "win11", "Windows 11"},
    {165, "winServer2025", "Windows Server 2025"},
    {169, "win11Max", "Windows 11+"},
};

// A Windows newer than the table is detected as the newest system of its kind.
int32_t NewestOfKind(bool workstation) { return workstation ? 160 : 165; }

// Compares without widening the table text. The final length check rejects a longer text:
// "win10Max" matches all five characters of "win10", but i is 5 and the size 8. Case matters.
bool EqualsAscii(const std::wstring& text, const char* ascii) {
  size_t i = 0;
  for (; ascii[i] != '\0'; ++i) {
    if (i == text.size() || text[i] != static_cast<wchar_t>(ascii[i])) return false;
  }
  return i == text.size();
}

// The value is the number Windows uses in wProcessorArchitecture, so GetNativeSystemInfo's answer
// can be looked up here unchanged.
struct ArchitectureEntry {
  uint16_t value;
  uint16_t machine;  // the IMAGE_FILE_MACHINE_* value of its programs; 0 for none Windows reports
  const wchar_t* name;
};

// Several rows share machine 0, so a search by machine has to rule out 0 before comparing.
const ArchitectureEntry kArchitectures[] = {
    {0, 0x014C, L"x86"}, {1, 0, L"mips"},     {2, 0, L"alpha"},        {3, 0, L"ppc"},
    {4, 0, L"shx"},      {5, 0x01C4, L"arm"}, {6, 0x0200, L"ia64"},    {7, 0, L"alpha64"},
    {8, 0, L"msil"},     {9, 0x8664, L"x64"}, {10, 0, L"ia32onwin64"}, {12, 0xAA64, L"arm64"},
};

// Picks codes[sp], the last one for any higher service pack.
template <size_t N>
int32_t ByServicePack(const int32_t (&codes)[N], uint16_t service_pack) {
  // With the codes {100, 102, 103}, service pack 1 gives 102 and service pack 5 is held to index
  // 2, giving 103.
  return codes[service_pack < N ? service_pack : N - 1];
}

// The second character of a 9x service-pack text ("" and " " have none that counts).
wchar_t SecondCharacter(const std::wstring& text) { return text.size() >= 2 ? text[1] : L'\0'; }

// Version 10.0 builds by product type; a build at or above a row's first build is that
// system or a later one.
int32_t Windows10Code(bool workstation, uint32_t build) {
  // The limits are tested from the highest down, so the first that fits wins: server build 20400
  // misses 26100, passes 20348 and gives 157. Server builds below 17763 give 155.
  if (workstation) return build >= 22000 ? 160 : 150;
  if (build >= 26100) return 165;
  if (build >= 20348) return 157;
  if (build >= 17763) return 156;
  return 155;
}

// Version 10.0 is never newer, whatever its build, because Windows10Code sorts those; 10.1 and
// 11.0 are.
bool IsNewerThanKnown(const OsVersionFields& v) {
  return v.platform == VER_PLATFORM_WIN32_NT && (v.major > 10 || (v.major == 10 && v.minor > 0));
}

// Service Pack 6 and 6a report the same version text, and this hotfix key is what tells them
// apart.
bool Nt4Sp6aHotfixInstalled() {
  return RegistryKeyExists(WowViewDefault, HKEY_LOCAL_MACHINE,
                           L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
}

}  // namespace

// Fills the record from RtlGetVersion when given one that succeeds, else from GetVersionEx. A null
// pointer is allowed and goes straight to the second way.
OsVersionFields ReadOsVersionFields(RtlGetVersionFunction* rtl_get_version) {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  // GetVersionEx tells a program the newest system its manifest lists; RtlGetVersion
  // does not, so a Windows released later is still seen for what it is.
  auto* record = reinterpret_cast<OSVERSIONINFOW*>(&info);
  // The extended structure begins with the same members as the basic one, and the size set above
  // tells the callee which of the two it has been given.
  const bool from_ntdll = rtl_get_version != nullptr && rtl_get_version(record) == 0;  // STATUS_SUCCESS
  if (!from_ntdll && !GetVersionExW(record)) {
    // Systems before NT 4 SP6 know only the basic record.
    info = OSVERSIONINFOEXW{};
    // The record was cleared first, so service pack numbers, suite mask and product type stay 0
    // after the basic call. The version 4 branches of OsCodeFromVersion therefore rely on the
    // service pack text alone.
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(record)) ThrowLastError({"GetVersionEx"});
  }
  OsVersionFields fields;
  fields.platform = info.dwPlatformId;
  fields.major = info.dwMajorVersion;
  fields.minor = info.dwMinorVersion;
  fields.build = info.dwBuildNumber;
  // Guarantees an end to the text before it is copied into a string.
  info.szCSDVersion[ARRAYSIZE(info.szCSDVersion) - 1] = L'\0';
  fields.service_pack = info.szCSDVersion;
  fields.service_pack_major = info.wServicePackMajor;
  fields.service_pack_minor = info.wServicePackMinor;
  fields.suite_mask = info.wSuiteMask;
  fields.product_type = info.wProductType;
  // Server 2003 and its R2 share version 5.2; only this metric separates them.
  fields.server_r2 = GetSystemMetrics(SM_SERVERR2);
  return fields;
}

// Maps a version record to a code in kOsTable. The hotfix check is passed in and called only for
// NT 4 with Service Pack 6, so other systems cause no registry access. A version that no branch
// returns for, such as 4.20 on the 9x platform, falls through to the throw at the end.
int32_t OsCodeFromVersion(const OsVersionFields& v, const std::function<bool()>& nt4_sp6a_hotfix_installed) {
  const bool workstation = v.product_type == VER_NT_WORKSTATION;
  const uint16_t sp = v.service_pack_major;
  if (v.platform == VER_PLATFORM_WIN32_WINDOWS && v.major == 4) {
    if (v.minor == 90) return 25;
    // Windows 98 Second Edition gives a text such as " A ", whose second character is the letter.
    if (v.minor == 10) return SecondCharacter(v.service_pack) == L'A' ? 20 : 15;
    if (v.minor == 0) {
      wchar_t c = SecondCharacter(v.service_pack);
      // B and C both mark the OSR2 releases of Windows 95; anything else counts as the first one.
      return c == L'C' || c == L'B' ? 10 : 5;
    }
  } else if (v.platform == VER_PLATFORM_WIN32_NT) {
    if (IsNewerThanKnown(v)) return NewestOfKind(workstation);
    if (v.major == 10 && v.minor == 0) return Windows10Code(workstation, v.build);
    if (v.major == 6 && v.minor == 3) return workstation ? 140 : 145;
    if (v.major == 6 && v.minor == 2) return workstation ? 130 : 135;
    if (v.major == 6 && v.minor == 1) return workstation ? 120 : 111;
    if (v.major == 6 && v.minor == 0) {
      // Server 2008 has one code for all its service packs, while Vista has one for each.
      if (!workstation) return 110;
      return ByServicePack({100, 102, 103}, sp);
    }
    // The 64-bit XP Professional reports 5.2 as a workstation.
    if (v.major == 5 && (v.minor == 1 || (v.minor == 2 && workstation))) return ByServicePack({75, 80, 82, 84}, sp);
    // Only servers get this far with 5.2, as workstations returned above. With service pack 1, R2
    // gives 93 and the plain server 92.
    if (v.major == 5 && v.minor == 2) {
      if (v.server_r2 != 0) return ByServicePack({91, 93, 95}, sp);
      return ByServicePack({90, 92, 94}, sp);
    }
    if (v.major == 5 && v.minor == 0) return ByServicePack({45, 50, 55, 60, 65}, sp);
    if (v.major == 4) {
      // The text is compared because the number is 0 when only the basic record could be read. Any
      // other service pack, or none, gives 30.
      if (_wcsicmp(v.service_pack.c_str(), L"Service Pack 6") != 0) return 30;
      return nt4_sp6a_hotfix_installed() ? 40 : 35;
    }
  }
  // One formatted call: smaller than pieces with a number text each.
  ThrowError(FormatString(L"Unsupported operating system, major=%lu, version=%lu.%lu, sp=%u.%u, type=%u",
                          static_cast<unsigned long>(v.major), static_cast<unsigned long>(v.major),
                          static_cast<unsigned long>(v.minor), static_cast<unsigned>(v.service_pack_major),
                          static_cast<unsigned>(v.service_pack_minor), static_cast<unsigned>(v.product_type)));
}

// Empty for a known version, so the caller can tell that there is nothing to report. Uses the same
// test and the same substitute as OsCodeFromVersion, which keeps the note true to the code chosen:
// workstation 11.0 is described as Windows 11.
std::wstring NewerWindowsNote(const OsVersionFields& v) {
  if (!IsNewerThanKnown(v)) return std::wstring();
  const std::wstring treated_as = OsDescription(NewestOfKind(v.product_type == VER_NT_WORKSTATION));
  return FormatString(L"Operating system version %lu.%lu.%lu is newer than any known; treated as %ls",
                      static_cast<unsigned long>(v.major), static_cast<unsigned long>(v.minor),
                      static_cast<unsigned long>(v.build), treated_as.c_str());
}

namespace {

OsVersionFields ReadRunningVersion() {
  const DllFunction<RtlGetVersionFunction> rtl_get_version(L"ntdll.dll", "RtlGetVersion");
  // The address may be null, which ReadOsVersionFields accepts. The DllFunction object lives until
  // the call has returned.
  return ReadOsVersionFields(rtl_get_version.GetAddress());
}

}  // namespace

int32_t GetOperatingSystem() { return OsCodeFromVersion(ReadRunningVersion(), Nt4Sp6aHotfixInstalled); }

std::wstring GetNewerWindowsNote() { return NewerWindowsNote(ReadRunningVersion()); }

// An empty name means no system was chosen and gives kOsNotSet, which OsDescription turns back
// into an empty text. Other names must match the table exactly, including case.
int32_t OsCodeFromName(const std::wstring& name) {
  if (name.empty()) return kOsNotSet;
  for (const OsEntry& entry : kOsTable) {
    if (EqualsAscii(name, entry.name)) return entry.code;
  }
  ThrowError({"Unsupported operating system code: ", name});
}

// A new code returned by OsCodeFromVersion needs a row in the table too, or describing the running
// system throws here.
std::wstring OsDescription(int32_t code) {
  if (code == kOsNotSet) return std::wstring();
  for (const OsEntry& entry : kOsTable) {
    if (code == entry.code) return Utf8ToWide(entry.description);
  }
  ThrowError({"Unsupported operating system, os=", NumberText(code)});
}

std::wstring GetOperatingSystemDescription() { return OsDescription(GetOperatingSystem()); }

// An empty name counts as User. The comparison is case-sensitive.
LcidType LcidTypeFromName(const std::wstring& name) {
  if (name == L"UserExe") return kLcidUserExe;
  if (name == L"System") return kLcidSystem;
  if (name == L"User" || name.empty()) return kLcidUser;
  ThrowError({"Invalid LCID type: ", name});
}

uint32_t GetLcid(LcidType type) {
  switch (type) {
    case kLcidUserExe: {
      const FileVersionRecord record = GetFileVersionRecord(CombinePath(GetSystemDirectoryPath(), L"user.exe"));
      // The low word of a translation is the language and the high word the code page: 0x04B00409
      // gives 0x0409.
      return record.translation & 0xFFFFu;
    }
    case kLcidSystem:
      return GetSystemDefaultLCID();
    case kLcidUser:
      return GetUserDefaultLCID();
  }
  // Reached only by a number cast to the type that is none of its three handled values.
  ThrowError({"Invalid LCID type: ", NumberText(static_cast<int>(type))});
}

uint16_t ProcessorArchitectureFromMachine(uint16_t machine) {
  for (const ArchitectureEntry& entry : kArchitectures) {
    // Without the test for 0, an unknown machine would match the first row that has none and come
    // back as mips.
    if (machine != 0 && machine == entry.machine) return entry.value;
  }
  return kUnknownArchitecture;
}

// Asks for the machine itself first and falls back to the native system information when the
// function is missing, fails, or names a machine the table lacks.
uint16_t GetProcessorArchitecture() {
  // IsWow64Process2 (Windows 10 1511 and later) names the machine itself. GetNativeSystemInfo
  // cannot: on ARM64 it tells an emulated x86 program "x64", the emulation it may use.
  // kernel32 is loaded in every process: looked up there, not loaded again.
  using IsWow64Process2Function = BOOL WINAPI(HANDLE, USHORT*, USHORT*);
  // Null on a Windows without the function, hence the check before the call.
  const auto is_wow64_process2 =
      ProcedureAddress<IsWow64Process2Function>(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2");
  USHORT process_machine = 0;
  USHORT native_machine = 0;
  if (is_wow64_process2 != nullptr && is_wow64_process2(GetCurrentProcess(), &process_machine, &native_machine)) {
    // Only the native machine counts; the process machine is received because the call demands a
    // place for it.
    const uint16_t architecture = ProcessorArchitectureFromMachine(native_machine);
    if (architecture != kUnknownArchitecture) return architecture;
  }
  // The machine a 32-bit process runs on, also under WOW64 (where GetSystemInfo says x86).
  // Every Windows this program loads on (Vista and later) has it.
  SYSTEM_INFO info = {};
  GetNativeSystemInfo(&info);
  // Returned without a look at the table, so ProcessorArchitectureName can still throw for it.
  return info.wProcessorArchitecture;
}

uint16_t ProcessorArchitectureFromName(const std::wstring& name) {
  for (const ArchitectureEntry& entry : kArchitectures) {
    if (name == entry.name) return entry.value;
  }
  ThrowError({"Invalid processor architecture: ", name});
}

// The reverse of ProcessorArchitectureFromName. A value without a row, such as 11, throws.
std::wstring ProcessorArchitectureName(uint16_t value) {
  for (const ArchitectureEntry& entry : kArchitectures) {
    if (value == entry.value) return entry.name;
  }
  ThrowError({"Invalid processor architecture: ", NumberText(unsigned{value})});
}
