/*
 * Checks how Windows version data becomes a numeric system code, a name and a description, and how
 * locale types and processor architectures are named. Most tests are tables passed to functions
 * that take the version record as an argument, so they cover systems the tests do not run on. The
 * others ask the live prefix, or start a separate probe program once per Wine version setting and
 * compare its report. That path writes a registry setting, runs the probe and removes the setting
 * again, so its cases must run one after another.
 */
#include "platform/os_info.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/text.h"

#include "test_support.h"

namespace {

// Fills the record except for the build and the minor service pack number, which callers set
// afterwards where they matter. The messages expected with "sp=0.0" rely on that minor number
// starting at zero.
OsVersionFields Version(uint32_t platform, uint32_t major, uint32_t minor, const wchar_t* service_pack,
                        uint16_t sp_major, uint8_t product_type, int server_r2 = 0) {
  OsVersionFields fields;
  fields.platform = platform;
  fields.major = major;
  fields.minor = minor;
  fields.service_pack = service_pack;
  fields.service_pack_major = sp_major;
  fields.product_type = product_type;
  fields.server_r2 = server_r2;
  return fields;
}

// Platform and product type numbers as the Windows version structures use them. The tables also
// write product type 2, a domain controller, and 0, for records without a product type, as bare
// numbers.
constexpr uint32_t k9x = 1;
constexpr uint32_t kNt = 2;
constexpr uint8_t kWorkstation = 1;
constexpr uint8_t kServer = 3;

// An NT of version 6.2 or later, as RtlGetVersion reports it: no service pack.
OsVersionFields Nt(uint32_t major, uint32_t minor, uint32_t build, uint8_t product_type) {
  OsVersionFields fields = Version(kNt, major, minor, L"", 0, product_type);
  fields.build = build;
  return fields;
}

// The hotfix member is not part of the version record: it is the answer the callback gives if the
// detection asks for it.
struct DetectionCase {
  OsVersionFields version;
  bool hotfix;
  int32_t code;
};

// On 9x the minor version picks the family and the second character of the service pack text picks
// the edition: 4.10 with " A" gives 20, while "A" has no second character and gives 15. On NT the
// version comes first, then, where it matters, the product type, the R2 metric and the service
// pack. A pack above the highest known one keeps the highest code: pack 9 on 5.0 gives 65, just as
// pack 4 does.
TEST(OsCodeFromVersion, DetectionRules) {
  // The NT 4 rows show that code 40 needs both the exact text "Service Pack 6", in whatever letter
  // case, and a hotfix answer of true. With the answer false the same text gives 35, and "Service
  // Pack 6a" gives 30 even with the answer true.
  const DetectionCase cases[] = {
      {Version(k9x, 4, 90, L"", 0, 0), false, 25},
      {Version(k9x, 4, 10, L" A ", 0, 0), false, 20},
      {Version(k9x, 4, 10, L"A", 0, 0), false, 15},  // only the second character counts
      {Version(k9x, 4, 10, L"", 0, 0), false, 15},
      {Version(k9x, 4, 0, L" C", 0, 0), false, 10},
      {Version(k9x, 4, 0, L" B", 0, 0), false, 10},
      {Version(k9x, 4, 0, L" b", 0, 0), false, 5},
      {Version(k9x, 4, 0, L"", 0, 0), false, 5},
      {Version(kNt, 6, 1, L"Service Pack 1", 1, kWorkstation), false, 120},
      {Version(kNt, 6, 1, L"", 0, kServer), false, 111},
      {Version(kNt, 6, 1, L"", 0, 2), false, 111},  // a domain controller is not a workstation
      {Version(kNt, 6, 0, L"", 0, kServer), false, 110},
      {Version(kNt, 6, 0, L"Service Pack 2", 2, kServer), false, 110},
      {Version(kNt, 6, 0, L"", 0, kWorkstation), false, 100},
      {Version(kNt, 6, 0, L"Service Pack 1", 1, kWorkstation), false, 102},
      {Version(kNt, 6, 0, L"Service Pack 2", 2, kWorkstation), false, 103},
      {Version(kNt, 6, 0, L"Service Pack 3", 3, kWorkstation), false, 103},
      // The 64-bit XP Professional is 5.2 as a workstation, whatever the R2 metric says.
      {Version(kNt, 5, 2, L"Service Pack 2", 2, kWorkstation, 1), false, 82},
      {Version(kNt, 5, 2, L"", 0, kWorkstation), false, 75},
      {Version(kNt, 5, 2, L"", 0, kServer), false, 90},
      {Version(kNt, 5, 2, L"Service Pack 1", 1, kServer), false, 92},
      {Version(kNt, 5, 2, L"Service Pack 2", 2, kServer), false, 94},
      {Version(kNt, 5, 2, L"", 0, kServer, 1), false, 91},
      {Version(kNt, 5, 2, L"Service Pack 1", 1, kServer, 1), false, 93},
      {Version(kNt, 5, 2, L"Service Pack 2", 2, kServer, 1), false, 95},
      {Version(kNt, 5, 2, L"Service Pack 3", 3, kServer, 1), false, 95},
      {Version(kNt, 5, 1, L"", 0, kWorkstation), false, 75},
      {Version(kNt, 5, 1, L"Service Pack 1", 1, kWorkstation), false, 80},
      {Version(kNt, 5, 1, L"Service Pack 2", 2, kWorkstation), false, 82},
      {Version(kNt, 5, 1, L"Service Pack 3", 3, kWorkstation), false, 84},
      {Version(kNt, 5, 1, L"Service Pack 4", 4, kWorkstation), false, 84},
      // The basic record leaves the product type 0.
      {Version(kNt, 5, 0, L"", 0, 0), false, 45},
      {Version(kNt, 5, 0, L"Service Pack 1", 1, 0), false, 50},
      {Version(kNt, 5, 0, L"Service Pack 2", 2, 0), false, 55},
      {Version(kNt, 5, 0, L"Service Pack 3", 3, 0), false, 60},
      {Version(kNt, 5, 0, L"Service Pack 4", 4, 0), false, 65},
      {Version(kNt, 5, 0, L"Service Pack 9", 9, 0), false, 65},
      {Version(kNt, 4, 0, L"Service Pack 6", 6, 0), true, 40},
      {Version(kNt, 4, 0, L"service pack 6", 6, 0), true, 40},
      {Version(kNt, 4, 0, L"Service Pack 6", 6, 0), false, 35},
      {Version(kNt, 4, 0, L"Service Pack 6a", 6, 0), true, 30},
      {Version(kNt, 4, 0, L"Service Pack 5", 5, 0), true, 30},
      {Version(kNt, 4, 7, L"", 0, 0), false, 30},
  };
  for (const DetectionCase& c : cases) {
    const OsVersionFields& v = c.version;
    // The callback supplies the hotfix answer from the row, so the result does not depend on the
    // machine. The product type is a uint8_t, which a stream would print as a character, hence the
    // int in the message.
    EXPECT_EQ(c.code, OsCodeFromVersion(v, [&] { return c.hotfix; }))
        << "platform=" << v.platform << " " << v.major << "." << v.minor << " csd='" << v.service_pack
        << "' sp=" << v.service_pack_major << " type=" << int(v.product_type) << " r2=" << v.server_r2;
  }
}

// Version 10.0 covers several systems, so the build tells them apart. The rows sit on both sides
// of each limit: a workstation changes from 150 to 160 between builds 21999 and 22000, and a
// server changes code at 17763, 20348 and 26100.
TEST(OsCodeFromVersion, CurrentWindowsByVersionBuildAndProductType) {
  // A version above 10.0 has to be compared before its build: 10.1 with build 0 lies below the
  // 22000 limit and must still give 160, not 150.
  const struct {
    OsVersionFields version;
    int32_t code;
  } cases[] = {
      {Nt(6, 2, 9200, kWorkstation), 130},
      {Nt(6, 2, 9200, kServer), 135},
      {Nt(6, 2, 9200, 2), 135},  // a domain controller is a server
      {Nt(6, 3, 9600, kWorkstation), 140},
      {Nt(6, 3, 9600, kServer), 145},
      {Nt(10, 0, 10240, kWorkstation), 150},
      {Nt(10, 0, 21999, kWorkstation), 150},
      {Nt(10, 0, 22000, kWorkstation), 160},
      {Nt(10, 0, 26100, kWorkstation), 160},
      {Nt(10, 0, 14393, kServer), 155},
      {Nt(10, 0, 17762, kServer), 155},
      {Nt(10, 0, 17763, kServer), 156},
      {Nt(10, 0, 20347, 2), 156},
      {Nt(10, 0, 20348, kServer), 157},
      {Nt(10, 0, 26099, kServer), 157},
      {Nt(10, 0, 26100, kServer), 165},
      // Newer than the table: the newest code of its kind.
      {Nt(10, 1, 0, kWorkstation), 160},
      {Nt(12, 0, 30000, kWorkstation), 160},
      {Nt(11, 0, 100, kServer), 165},
  };
  for (const auto& c : cases) {
    const OsVersionFields& v = c.version;
    EXPECT_EQ(c.code, OsCodeFromVersion(v, [] { return false; }))
        << v.major << "." << v.minor << "." << v.build << " type=" << int(v.product_type);
  }
}

TEST(OsCodeFromVersion, OnlyNewerThanKnownGetsANote) {
  EXPECT_EQ(L"Operating system version 12.0.30000 is newer than any known; treated as Windows 11",
            NewerWindowsNote(Nt(12, 0, 30000, kWorkstation)));
  EXPECT_EQ(L"Operating system version 10.1.0 is newer than any known; treated as Windows Server 2025",
            NewerWindowsNote(Nt(10, 1, 0, kServer)));
  // Only the major and minor numbers make a system newer than known. Build 99999 of 10.0 gets no
  // note, although it is far above the builds in the table.
  for (const OsVersionFields& known : {Nt(10, 0, 26100, kServer), Nt(10, 0, 99999, kWorkstation),
                                       Nt(6, 3, 9600, kWorkstation), Version(k9x, 4, 90, L"", 0, 0)}) {
    EXPECT_EQ(L"", NewerWindowsNote(known)) << known.major << "." << known.minor << "." << known.build;
  }
}

TEST(OsCodeFromVersion, HotfixKeyIsAskedOnlyForNt4Sp6) {
  int asked = 0;
  auto hotfix = [&] {
    ++asked;
    return true;
  };
  // Each of these two calls meets half of the condition: 5.1 carries the right service pack text,
  // and 4.0 carries the wrong pack.
  OsCodeFromVersion(Version(kNt, 5, 1, L"Service Pack 6", 6, kWorkstation), hotfix);
  OsCodeFromVersion(Version(kNt, 4, 0, L"Service Pack 4", 4, 0), hotfix);
  EXPECT_EQ(0, asked);
  OsCodeFromVersion(Version(kNt, 4, 0, L"Service Pack 6", 6, 0), hotfix);
  // The counter runs on from the calls above, so exactly 1 also shows that a match asks no more
  // than once.
  EXPECT_EQ(1, asked);
}

TEST(OsCodeFromVersion, UnsupportedVersions) {
  // The major and minor service pack numbers differ, so that "sp=1.2" would expose a message that
  // swaps them or prints one twice.
  OsVersionFields server = Version(kNt, 5, 3, L"Service Pack 1", 1, kServer);
  server.service_pack_minor = 2;
  // The platform takes part in the decision: 5.0 is Windows 2000 on NT but unsupported on 9x.
  // Minor versions are whole numbers, not decimal fractions, so minor 20 prints as "4.20" and does
  // not count as 4.2.
  const struct {
    OsVersionFields version;
    const wchar_t* message;
  } cases[] = {
      {server, L"Unsupported operating system, major=5, version=5.3, sp=1.2, type=3"},
      // Between 8.1 and 10 no Windows was released.
      {Nt(6, 4, 9841, kWorkstation), L"Unsupported operating system, major=6, version=6.4, sp=0.0, type=1"},
      {Version(k9x, 5, 0, L"", 0, 0), L"Unsupported operating system, major=5, version=5.0, sp=0.0, type=0"},
      {Version(kNt, 3, 51, L"", 0, 0), L"Unsupported operating system, major=3, version=3.51, sp=0.0, type=0"},
      {Version(k9x, 4, 20, L"", 0, 0), L"Unsupported operating system, major=4, version=4.20, sp=0.0, type=0"},
      {Version(0, 3, 10, L"", 0, 0), L"Unsupported operating system, major=3, version=3.10, sp=0.0, type=0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, ErrorOf([&] { OsCodeFromVersion(c.version, [] { return false; }); }));
  }
}

// The number links two separate lookups, name to code and code to description. Names ending in Max
// stand for the upper end of a family, and their descriptions carry a plus: win7Max is 129,
// "Windows 7+".
TEST(OsCodes, IdentifiersAndDisplayNames) {
  const struct {
    const wchar_t* name;
    int32_t code;
    const wchar_t* description;
  } cases[] = {
      {L"win95", 5, L"Windows 95"},
      {L"win98se", 20, L"Windows 98 Second Edition"},
      {L"winNT4sp6a", 40, L"Windows NT 4 Sp6a"},
      {L"winXPsp2", 82, L"Windows XP Sp2"},
      {L"winServer2003R2", 91, L"Windows Server 2003 R2"},
      {L"winServer2003sp2", 94, L"Windows Server 2003 Sp2"},
      {L"winServer2003R2sp2", 95, L"Windows Server 2003 R2 Sp2"},
      {L"winVistaMax", 109, L"Windows Vista+"},
      {L"winServer2008R2", 111, L"Windows Server 2008 R2"},
      {L"win7", 120, L"Windows 7"},
      {L"win7Max", 129, L"Windows 7+"},
      {L"win8", 130, L"Windows 8"},
      {L"winServer2012", 135, L"Windows Server 2012"},
      {L"win8Max", 139, L"Windows 8+"},
      {L"win81", 140, L"Windows 8.1"},
      {L"winServer2012R2", 145, L"Windows Server 2012 R2"},
      {L"win81Max", 149, L"Windows 8.1+"},
      {L"win10", 150, L"Windows 10"},
      {L"winServer2016", 155, L"Windows Server 2016"},
      {L"winServer2019", 156, L"Windows Server 2019"},
      {L"winServer2022", 157, L"Windows Server 2022"},
      {L"win10Max", 159, L"Windows 10+"},
      {L"win11", 160, L"Windows 11"},
      {L"winServer2025", 165, L"Windows Server 2025"},
      {L"win11Max", 169, L"Windows 11+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, OsCodeFromName(c.name)) << c.name;
    EXPECT_EQ(c.description, OsDescription(c.code)) << c.code;
  }
  // An empty name means that no system was set. It gives a code of its own with an empty
  // description, whereas other unknown names are errors.
  EXPECT_EQ(kOsNotSet, OsCodeFromName(L""));
  EXPECT_EQ(L"", OsDescription(kOsNotSet));
}

// The codes are ordered so that a family forms a closed range: winVistaMax is 109 and
// winServer2008 is 110. A new code must stay within its family's range, and moving a family shifts
// the limit of the one before it. win11Max is not listed because no family follows it.
TEST(OsCodes, FamiliesOrderedWithMaxOneBelowTheNextFamily) {
  const wchar_t* const families[][2] = {
      {L"win95Max", L"win98"},
      {L"win98Max", L"winME"},
      {L"winMEMax", L"winNT4"},
      {L"winNT4Max", L"win2000"},
      {L"win2000Max", L"winXP"},
      {L"winXPMax", L"winServer2003"},
      {L"winServer2003Max", L"winVista"},
      {L"winVistaMax", L"winServer2008"},
      {L"winServer2008Max", L"win7"},
      {L"win7Max", L"win8"},
      {L"win8Max", L"win81"},
      {L"win81Max", L"win10"},
      {L"win10Max", L"win11"},
  };
  for (const auto& pair : families) {
    EXPECT_EQ(OsCodeFromName(pair[0]) + 1, OsCodeFromName(pair[1])) << pair[0] << " " << pair[1];
  }
}

TEST(OsCodes, UnknownIdentifiersAndCodes) {
  // Names must match exactly: letter case, blanks around the name and a dot in the version all
  // make it unknown, and a number written as text is not taken as a code.
  for (const wchar_t* name : {L"winxp", L"WinXP", L" winXP", L"winXP ", L"win12", L"win8.1", L"Win10", L"-1"}) {
    EXPECT_EQ(std::wstring(L"Unsupported operating system code: ") + name, ErrorOf([&] { OsCodeFromName(name); }));
  }
  // Numbers between the defined codes are errors too and are not rounded down to a neighbour: 121
  // does not become Windows 7 (120), and 170 lies just past win11Max (169).
  for (int32_t code : {0, 96, 121, 131, 170, -2}) {
    EXPECT_EQ(FormatString(L"Unsupported operating system, os=%d", static_cast<int>(code)),
              ErrorOf([&] { OsDescription(code); }));
  }
}

TEST(LcidTypes, Names) {
  EXPECT_EQ(kLcidUserExe, LcidTypeFromName(L"UserExe"));
  EXPECT_EQ(kLcidSystem, LcidTypeFromName(L"System"));
  EXPECT_EQ(kLcidUser, LcidTypeFromName(L"User"));
  // An empty name falls back to the user's locale, while the misspelt names below throw.
  EXPECT_EQ(kLcidUser, LcidTypeFromName(L""));
  for (const wchar_t* name : {L"user", L"USEREXE", L" User", L"system "}) {
    EXPECT_EQ(std::wstring(L"Invalid LCID type: ") + name, ErrorOf([&] { LcidTypeFromName(name); }));
  }
}

TEST(LcidTypes, ValuesOfThePrefix) {
  // These two are compared with what Windows itself returns, not with fixed numbers, so they hold
  // whatever language the prefix has.
  EXPECT_EQ(GetUserDefaultLCID(), GetLcid(kLcidUser));
  EXPECT_EQ(GetSystemDefaultLCID(), GetLcid(kLcidSystem));
  // Wine's user.exe carries English (United States) version resources.
  EXPECT_EQ(1033u, GetLcid(kLcidUserExe));
}

TEST(ProcessorArchitecture, NamesBothWays) {
  // The position in the array is the architecture number Windows uses, so the order must not
  // change: x86 is 0 and x64 is 9.
  const wchar_t* const names[] = {L"x86",  L"mips",    L"alpha", L"ppc", L"shx",        L"arm",
                                  L"ia64", L"alpha64", L"msil",  L"x64", L"ia32onwin64"};
  // The bound must equal the length of the array. Both directions are checked, so a number or a
  // name entered wrongly in either one shows up.
  for (uint16_t value = 0; value < 11; ++value) {
    EXPECT_EQ(names[value], ProcessorArchitectureName(value));
    EXPECT_EQ(value, ProcessorArchitectureFromName(names[value]));
  }
  // arm64 is 12 and stands apart from the array because 11 has no name; 11 is among the failing
  // numbers below.
  EXPECT_EQ(L"arm64", ProcessorArchitectureName(12));
  EXPECT_EQ(12, ProcessorArchitectureFromName(L"arm64"));
  // Neither another letter case nor a common alias is accepted: the machine is "x64", not "amd64".
  for (const wchar_t* name : {L"X64", L"", L"ARM64", L"aarch64", L"amd64"}) {
    EXPECT_EQ(std::wstring(L"Invalid processor architecture: ") + name,
              ErrorOf([&] { ProcessorArchitectureFromName(name); }));
  }
  // The message shows the number in decimal, so 0xFFFF must appear as 65535.
  for (uint16_t value : {11, 13, 0xFFFF}) {
    EXPECT_EQ(L"Invalid processor architecture: " + std::to_wstring(value),
              ErrorOf([&] { ProcessorArchitectureName(value); }));
  }
}

// The native machines IsWow64Process2 reports. Wine poses only x86 and x64 machines, so
// an ARM64 Windows is covered by this table alone.
TEST(ProcessorArchitecture, FromTheNativeMachine) {
  const struct {
    uint16_t machine;
    const wchar_t* name;
  } cases[] = {
      {0x014C, L"x86"},                      // IMAGE_FILE_MACHINE_I386
      {0x8664, L"x64"},                      // AMD64
      {0xAA64, L"arm64"}, {0x01C4, L"arm"},  // ARMNT, 32-bit Windows on ARM
      {0x0200, L"ia64"},
  };
  for (const auto& c : cases) {
    // Goes through both functions, from machine to architecture number to name: 0x8664 becomes 9,
    // and 9 becomes "x64".
    EXPECT_EQ(c.name, ProcessorArchitectureName(ProcessorArchitectureFromMachine(c.machine))) << c.machine;
  }
  // IMAGE_FILE_MACHINE_UNKNOWN (what IsWow64Process2 gives a process that is not
  // emulated), ARM64EC, a machine no entry names: left to GetNativeSystemInfo.
  for (uint16_t machine : {0x0000, 0xA641, 0x1234}) {
    EXPECT_EQ(kUnknownArchitecture, ProcessorArchitectureFromMachine(machine)) << machine;
  }
}

// The test prefix is a 64-bit Windows, and this test program is 32-bit: IsWow64Process2
// names the AMD64 machine.
TEST(ProcessorArchitecture, NativeThroughWow64) {
  BOOL wow64 = FALSE;
  // The precondition of this test: only in a 32-bit process on a 64-bit system do the process's
  // own architecture and the native one differ.
  EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
  // 9 is x64. An answer that described this process instead of the machine would be 0, x86.
  EXPECT_EQ(9, GetProcessorArchitecture());
  EXPECT_EQ(L"Windows 7", GetOperatingSystemDescription());
}

// Sets the Windows version Wine reports to one executable name, and removes the
// setting again, so that the other programs of the prefix keep theirs.
class AppVersionSetting {
 public:
  // Removes a leftover key first, so an empty version leaves no setting at all and Wine's default
  // applies. The setting lasts as long as the object, because the destructor deletes the key
  // again.
  AppVersionSetting(const std::wstring& exe_name, const std::wstring& version)
      : key_path_(L"Software\\Wine\\AppDefaults\\" + exe_name) {
    RegDeleteKeyW(HKEY_CURRENT_USER, key_path_.c_str());
    if (version.empty()) return;
    KeyHandle key;
    // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor. After a failure the probe still runs, just without the wanted setting.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, key.receive(), nullptr));
    // The size is in bytes and includes the terminating null: "win95" has 5 characters, so (5 + 1)
    // * 2 gives 12.
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.get(), L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                             static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))));
  }
  // The result is not checked, since with an empty version there is no key to delete.
  ~AppVersionSetting() { RegDeleteKeyW(HKEY_CURRENT_USER, key_path_.c_str()); }
  // A copy's destructor would delete the key while the original still needs it.
  AppVersionSetting(const AppVersionSetting&) = delete;
  AppVersionSetting& operator=(const AppVersionSetting&) = delete;

 private:
  std::wstring key_path_;
};

// Runs the probe and gives its report with the lines joined by "|".
std::wstring RunProbe() {
  const std::wstring probe = TestDataPath(L"os_probe.exe");
  const std::wstring report_path = CreateTemporaryFile();
  // Both paths are quoted because either may contain blanks. The call returns only after the probe
  // has ended, so the report is complete when it is read.
  const uint32_t exit_code = RunAndWait(L"\"" + probe + L"\" \"" + report_path + L"\"");
  const ByteBuffer bytes = ReadWholeFile(report_path);
  RemoveFile(report_path);
  // Checked after the file is removed and without leaving the function, so a failing probe leaves
  // no report behind and its output is still compared.
  EXPECT_EQ(0u, exit_code);
  std::wstring text = AnsiToWide(std::string(bytes.begin(), bytes.end()));
  // The final newline goes first, or the result would end in "|". For example
  // "code=5\ndescription=Windows 95\n" becomes "code=5|description=Windows 95".
  return ReplaceAll(TrimRight(text, L"\n"), L"\n", L"|");
}

// The probe reports the code from RtlGetVersion and, after "fallback=", the one from
// GetVersionEx alone, which tells the truth because the manifest lists the system.
TEST(GetOperatingSystem, UnderEachWindowsVersionWineReports) {
  // The code and the fallback agree in each row, so a mismatch shows which of the two ways went
  // wrong. The architecture stays x64 throughout, because the setting changes the reported version
  // and not the machine.
  const struct {
    const wchar_t* setting;  // empty: Wine's default
    const wchar_t* report;
  } cases[] = {
      {L"", L"code=120|description=Windows 7|architecture=x64|fallback=120"},
      {L"winxp", L"code=84|description=Windows XP Sp3|architecture=x64|fallback=84"},
      {L"winxp64", L"code=82|description=Windows XP Sp2|architecture=x64|fallback=82"},
      {L"win2003", L"code=94|description=Windows Server 2003 Sp2|architecture=x64|fallback=94"},
      {L"vista", L"code=103|description=Windows Vista Sp2|architecture=x64|fallback=103"},
      {L"win2008", L"code=110|description=Windows Server 2008|architecture=x64|fallback=110"},
      // Wine's explicit win7 and win2008r2 settings have their product types swapped.
      {L"win7", L"code=111|description=Windows Server 2008 R2|architecture=x64|fallback=111"},
      {L"win2008r2", L"code=120|description=Windows 7|architecture=x64|fallback=120"},
      {L"win2k", L"code=65|description=Windows 2000 Sp4|architecture=x64|fallback=65"},
      {L"nt40", L"code=30|description=Windows NT 4|architecture=x64|fallback=30"},  // "Service Pack 6a"
      {L"win98", L"code=20|description=Windows 98 Second Edition|architecture=x64|fallback=20"},
      {L"win95", L"code=5|description=Windows 95|architecture=x64|fallback=5"},
      {L"winme", L"code=25|description=Windows ME|architecture=x64|fallback=25"},
      {L"win8", L"code=130|description=Windows 8|architecture=x64|fallback=130"},
      {L"win81", L"code=140|description=Windows 8.1|architecture=x64|fallback=140"},
      {L"win10", L"code=150|description=Windows 10|architecture=x64|fallback=150"},
  };
  for (const auto& c : cases) {
    // The name must be that of the program RunProbe starts, since Wine applies the setting by
    // executable name. Declared inside the loop, the object deletes its key before the next case
    // writes another.
    AppVersionSetting setting(L"os_probe.exe", c.setting);
    EXPECT_EQ(c.report, RunProbe()) << "Wine version setting '" << c.setting << "'";
  }
}

}  // namespace
