// The restart command built from this run's raw command line and the launcher settings,
// and the Run entry written to and removed from the real HKLM Run key.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "app/launcher.h"
#include "logged_test.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "session/singletons.h"

TEST(InstallerLauncher, RebootCommands) {
  const std::wstring self = L"\"" + GetModulePath() + L"\"";
  const std::wstring cmd = L"\"" + GetSystemDirectoryPath() + L"\\cmd.exe\"";
  struct Case {
    const wchar_t* raw;
    const wchar_t* launcher_path;
    const wchar_t* launcher_args;
    const wchar_t* extra;
    std::wstring command;  // GetCommand
    std::wstring reboot;   // BuildRebootCommand
  } cases[] = {
      {L"\"C:\\Setup Dir\\setup.exe\" /q /LogFile C:\\logs\\x.log", L"", L"", L"",
       self + L" /q /LogFile C:\\logs\\x.log", self + L" /q /LogFile C:\\logs\\x.log /Reboot"},
      {L"C:\\setup.exe /q", L"", L"", L"", self + L" /q", self + L" /q /Reboot"},
      // The arguments go on exactly as typed, blanks inside included; only the ends are trimmed.
      {L"setup.exe   /ComponentArgs \"a b\"  \"x\"\t ", L"", L"", L"", self + L" /ComponentArgs \"a b\"  \"x\"",
       self + L" /ComponentArgs \"a b\"  \"x\" /Reboot"},
      {L"\"setup.exe\" /q /Reboot", L"", L"", L"", self + L" /q /Reboot", self + L" /q /Reboot"},
      {L"\"setup.exe\" /reboot", L"", L"", L"", self + L" /reboot", self + L" /reboot /Reboot"},
      {L"\"setup.exe\" /q", L"C:\\other\\launch.exe", L"-x -y", L"/ComponentArgs a:b",
       L"\"C:\\other\\launch.exe\" /q -x -y", L"\"C:\\other\\launch.exe\" /q -x -y /ComponentArgs a:b /Reboot"},
      {L"\"setup.exe\"", L"", L"", L"", self, self + L" /Reboot"},
      // A bare launcher name is found as a component's program is.
      {L"setup.exe", L"cmd", L"", L"", cmd, cmd + L" /Reboot"},
      {L"setup.exe", L"", L"-x", L"/qb", self + L" -x", self + L" -x /qb /Reboot"},
      {L"", L"", L"", L"", self, self + L" /Reboot"},
      // A reboot_cmd that carries the switch itself keeps it once.
      {L"setup.exe", L"", L"", L"/Reboot /q", self, self + L" /Reboot /q"},
      // A run that continues after a restart carries reboot_cmd already: it is not added
      // again, so the entry does not grow with every restart. Only whole arguments count.
      {L"\"setup.exe\" /q /qb /Reboot", L"", L"", L"/qb", self + L" /q /qb /Reboot", self + L" /q /qb /Reboot"},
      {L"setup.exe /qbx /ComponentArgs a:b", L"", L"", L"/ComponentArgs a:c /qb", self + L" /qbx /ComponentArgs a:b",
       self + L" /qbx /ComponentArgs a:b /ComponentArgs a:c /qb /Reboot"},
      {L"setup.exe /x /ComponentArgs \"a:b c\" /Reboot", L"", L"", L"/ComponentArgs \"a:b c\"",
       self + L" /x /ComponentArgs \"a:b c\" /Reboot", self + L" /x /ComponentArgs \"a:b c\" /Reboot"},
      // What the last restart wrote, from its chain on, gives way to the new state.
      {L"setup.exe /q /Reboot /RebootChain:1:0a1b2c3d \"/RebootResume:1:1::0:\" \"/ControlArgs:a:b c\"", L"", L"", L"",
       self + L" /q /Reboot /RebootChain:1:0a1b2c3d \"/RebootResume:1:1::0:\" \"/ControlArgs:a:b c\"",
       self + L" /q /Reboot"},
  };
  CreateSingletons();
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.raw));
    InstallerLauncher launcher;
    launcher.launcher_path = c.launcher_path;
    launcher.launcher_args = c.launcher_args;
    EXPECT_EQ(c.command, launcher.GetCommand(c.raw));
    EXPECT_EQ(c.reboot, launcher.BuildRebootCommand(c.extra, L"", c.raw));
  }
  ReleaseSingletons();
}

// The restart chain argument goes last and replaces the one this run was started with.
TEST(InstallerLauncher, RebootChainArgument) {
  const std::wstring self = L"\"" + GetModulePath() + L"\"";
  InstallerLauncher launcher;
  const std::wstring key = RebootChainKey(L"kb 1");
  EXPECT_EQ(L"/RebootChain:1:" + key, RebootChainArgument(1, key));
  EXPECT_EQ(self + L" /q /Reboot /RebootChain:1:" + key,
            launcher.BuildRebootCommand(L"", RebootChainArgument(1, key), L"setup.exe /q"));
  EXPECT_EQ(self + L" /q /qb /Reboot /RebootChain:3:" + key,
            launcher.BuildRebootCommand(L"/qb", RebootChainArgument(3, key),
                                        L"\"setup.exe\" /q /qb /Reboot /RebootChain:2:" + key));
  // A continuation whose restart was not a component's chained one drops the old chain.
  EXPECT_EQ(self + L" /q /Reboot",
            launcher.BuildRebootCommand(L"", L"", L"setup.exe /q /RebootChain:2:" + key + L" /Reboot"));
  // The key: 8 hexadecimal digits, the same for the same id, another for another id.
  EXPECT_EQ(8u, key.size());
  EXPECT_EQ(std::wstring::npos, key.find_first_not_of(L"0123456789abcdef"));
  EXPECT_EQ(key, RebootChainKey(L"kb 1"));
  EXPECT_NE(key, RebootChainKey(L"kb 2"));
  // FNV-1a's published value for the empty input.
  EXPECT_EQ(L"811c9dc5", RebootChainKey(L""));
}

TEST(InstallerLauncher, TheProcessCommandLineIsPassedOn) {
  InstallerLauncher launcher;
  // This test runs with at least its --gtest_filter argument.
  const std::wstring command = launcher.GetCommand();
  EXPECT_TRUE(StartsWith(command, L"\"" + GetModulePath() + L"\" ")) << WideToAnsi(command);
  EXPECT_EQ(L"app_tests.exe", InstallerLauncher::RunEntryName());
}

class RunEntryTest : public LoggedTest {
 protected:
  void TearDown() override {
    InstallerLauncher().RemoveRunEntry();
    if (RegistryValueExists(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, kOther)) {
      DeleteRegistryValue(kRunKeyPath, kOther);
    }
    LoggedTest::TearDown();
  }
  bool Exists(const std::wstring& name) {
    return RegistryValueExists(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, name);
  }
  const std::wstring kOther = L"corvane-other-name.exe";
};

TEST_F(RunEntryTest, WrittenUnderTheExecutablesNameAndRemovedAgain) {
  const std::wstring name = InstallerLauncher::RunEntryName();
  InstallerLauncher launcher;
  launcher.launcher_args = L"-x";
  launcher.RemoveRunEntry();  // nothing there: no error
  launcher.WriteRunEntry(L"/qb");
  ASSERT_TRUE(Exists(name));
  const std::wstring command = launcher.BuildRebootCommand(L"/qb");
  EXPECT_TRUE(EndsWith(command, L" -x /qb /Reboot")) << WideToAnsi(command);
  EXPECT_EQ(command, GetRegistryString(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, name));
  EXPECT_EQ(REG_SZ, GetRegistryValueType(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, name));

  // Another executable's entry is neither seen nor removed.
  SetRegistryString(kRunKeyPath, kOther, L"\"C:\\other.exe\" /Reboot");
  launcher.RemoveRunEntry();
  EXPECT_FALSE(Exists(name));
  EXPECT_TRUE(Exists(kOther));
  launcher.RemoveRunEntry();
  EXPECT_EQ(
      std::vector<std::wstring>{L"Writing HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\" +
                                name + L": " + command},
      TakeLog());
}
