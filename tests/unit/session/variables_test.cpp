// Variable expansion with the real environment, registry and session singletons:
// tables of texts and what they expand to, and of texts and the error they raise.
#include "session/variables.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "test_support.h"

namespace {

// The key path has no root so that it serves both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
// kLocation adds the root's name as a reference spells it, and must stay below kKey because it is
// built from it.
const std::wstring kKey = L"Software\\Corvane Tests\\Variables";
const std::wstring kLocation = L"HKEY_CURRENT_USER\\" + kKey;

void WriteValue(HKEY root, REGSAM view, const std::wstring& path, const std::wstring& name, DWORD type,
                const void* data, size_t bytes) {
  KeyHandle key;
  LONG error =
      RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.receive(), nullptr);
  if (error == ERROR_SUCCESS) {
    error = RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
  }
  if (error != ERROR_SUCCESS) throw std::runtime_error("registry write failed: " + std::to_string(error));
}

// The size stored is exactly that of the characters passed. No terminator is added, so callers
// include the zeros themselves.
void WriteText(const std::wstring& path, const std::wstring& name, DWORD type, const std::wstring& characters) {
  WriteValue(HKEY_CURRENT_USER, 0, path, name, type, characters.data(), characters.size() * sizeof(wchar_t));
}

// Apart from the plain first value, each one contains the syntax of some expansion step. The tests
// use them to show which steps still see text that the environment step brought in.
const wchar_t* const kEnvironment[][2] = {
    {L"CORVANE_A", L"alpha"},
    {L"CORVANE_SELF", L"%CORVANE_A%"},
    {L"CORVANE_GUID", L"id=#GUID"},
    {L"CORVANE_BAD", L"#NOPE"},
    {L"CORVANE_REG", L"@[HKEY_CURRENT_USER\\Software\\Corvane Tests\\Variables\\Text]"},
};

class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSingletons();
    for (const auto& variable : kEnvironment) SetEnvironmentVariableW(variable[0], variable[1]);
    SetEnvironmentVariableW(L"CORVANE_UNDEFINED", nullptr);

    // The largest DWORD shows that numbers are read as unsigned: it must expand to 4294967295, not
    // -1.
    const DWORD max = 0xFFFFFFFFu;
    const unsigned char bytes[] = {1, 2, 3, 4};
    // Values left by an interrupted run would spoil the cases that expect a missing value, so the
    // key is removed first.
    DeleteRegistryTree(HKEY_CURRENT_USER, 0, kKey);
    // The explicit length keeps the terminating zero: five letters plus one make 6. Without a
    // length the string would end before it.
    WriteText(kKey, L"Text", REG_SZ, std::wstring(L"hello\0", 6));
    WriteText(kKey, L"Brackets", REG_SZ, std::wstring(L"v=[ctl] %CORVANE_A%\0", 20));
    // Each entry ends in a zero and one more zero ends the list, which makes 7 characters.
    WriteText(kKey, L"Multi", REG_MULTI_SZ, std::wstring(L"a\0b\0c\0\0", 7));
    WriteText(kKey, L"EmptyMulti", REG_MULTI_SZ, std::wstring(L"\0", 1));
    WriteText(kKey, L"Expand", REG_EXPAND_SZ, std::wstring(L"%TEMP%\0", 7));
    WriteValue(HKEY_CURRENT_USER, 0, kKey, L"Dword", REG_DWORD, &max, sizeof(max));
    WriteValue(HKEY_CURRENT_USER, 0, kKey, L"Binary", REG_BINARY, bytes, sizeof(bytes));
    // An empty name writes the default value of the subkey.
    WriteText(kKey + L"\\Sub", L"", REG_SZ, std::wstring(L"sub default\0", 12));
    const std::wstring only64(L"sixty-four\0", 11);
    // This value exists in the 64-bit view only. Writing below HKEY_LOCAL_MACHINE normally needs
    // an elevated process; without the right WriteValue throws and the tests of this fixture fail
    // in SetUp.
    WriteValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kKey, L"Only64", REG_SZ, only64.data(),
               only64.size() * sizeof(wchar_t));

    // Two of the control values hold reference syntax themselves, to show that nothing expands
    // them further.
    Session().control_values[L"ctl"] = L"one";
    Session().control_values[L"env"] = L"%CORVANE_A%";
    Session().control_values[L"nested"] = L"[ctl]";
  }

  void TearDown() override {
    for (const auto& variable : kEnvironment) SetEnvironmentVariableW(variable[0], nullptr);
    DeleteRegistryTree(HKEY_CURRENT_USER, 0, kKey);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kKey);
    // Passing true asks for the folder without creating one. This has to happen before the
    // singletons are released, because the session knows the path.
    std::wstring cab = Session().GetCabPath(true);
    if (!cab.empty()) DeleteDirectory(cab, kDeleteAll);
    ReleaseSingletons();
  }

  // An exception is caught for each case, so one text that throws is reported and the remaining
  // ones still run. The trace names the text that a failure belongs to.
  static void ExpectExpansions(const std::vector<std::pair<std::wstring, std::wstring>>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToAnsi(c.first));
      try {
        EXPECT_EQ(c.second, ExpandAllVariables(c.first));
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    }
  }

  // The whole message is compared, including the text or path it quotes.
  static void ExpectErrors(const std::vector<std::pair<std::wstring, std::wstring>>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToAnsi(c.first));
      EXPECT_EQ(c.second, ErrorOf([&] { ExpandAllVariables(c.first); }));
    }
  }
};

}  // namespace

TEST_F(VariablesTest, EnvironmentReferences) {
  // A doubled percent sign is copied as it stands, and %%CORVANE_A% is not taken as a reference
  // either. The undefined name in brackets leaves [], which the later control step also keeps.
  ExpectExpansions({
      {L"%CORVANE_A%", L"alpha"},
      {L"x%CORVANE_A%y%CORVANE_A%z", L"xalphayalphaz"},
      {L"100%%", L"100%%"},
      {L"%%CORVANE_A%", L"%%CORVANE_A%"},
      {L"50% off", L"50% off"},
      {L"[%CORVANE_UNDEFINED%]", L"[]"},
      {L"<%CORVANE_UNDEFINED%>", L"<>"},
      // A value is not scanned again by its own step...
      {L"%CORVANE_SELF%", L"%CORVANE_A%"},
      // ...but the later steps see it.
      {L"%CORVANE_GUID%", L"id=" + Session().guid},
      {L"%CORVANE_REG%", L"hello"},
  });
}

TEST_F(VariablesTest, BuiltInVariables) {
  const std::wstring temp = GetTemporaryDirectory();
  const std::wstring app = GetModuleDirectory();
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  Session().language = L"#GUID";
  ExpectExpansions({
      {L"#TEMPPATH", temp},
      {L"#TEMPPATH\\x.log", TrimRight(temp, L"\\") + L"\\x.log"},
      {L"#TEMPPATH x", temp + L" x"},
      {L"#APPPATH", app},
      {L"#APPPATH\\setup.exe", TrimRight(app, L"\\") + L"\\setup.exe"},
      {L"#SYSTEMPATH", GetSystemDirectoryPath()},
      {L"#WINDOWSPATH|#SYSTEMWINDOWSPATH", GetWindowsDirectoryPath() + L"|" + GetSystemWindowsDirectoryPath()},
      {L"#GUID=#GUID", Session().guid + L"=" + Session().guid},
      {L"#PID", pid},
      {L"#PID7", pid + L"7"},
      {L"#UILEVEL", L"full"},
      {L"#LANGID", L"0"},
      {L"#PROCESSOR", L"x64"},  // the test prefix is a 64-bit Windows
      {L"#ISADMIN", L"1"},      // and every process under Wine is elevated
      // A value is not scanned again by its own step.
      {L"#LANGUAGE", L"#GUID"},
      {L"# 1 #1 #_ ##", L"# 1 #1 #_ ##"},
  });

  UILevelSetting().command_line_level = InstallUILevelSilent;
  Session().language_id = 1033;
  Session().language = L"English";
  ExpectExpansions({{L"#UILEVEL #LANGID #LANGUAGE", L"silent 1033 English"}});
}

TEST_F(VariablesTest, CabPathIsTheSessionsOrTheRunsOwnFolder) {
  ASSERT_TRUE(Session().GetCabPath(true).empty());
  const std::wstring own = ExpandAllVariables(L"#CABPATH");
  EXPECT_EQ(Session().GetCabPath(true), own);
  EXPECT_TRUE(DirectoryExists(own));

  Session().cab_path = L"C:\\cabs\\\\";
  EXPECT_EQ(L"C:\\cabs\\\\", ExpandAllVariables(L"#CABPATH"));
  EXPECT_EQ(L"C:\\cabs\\a.cab", ExpandAllVariables(L"#CABPATH\\a.cab"));
}

// A folder is no text of the document: what looks like a reference in its name stays
// (a temporary folder or the executable's may be called that), while the references
// around it, and in the values of the other variables, are read as ever.
TEST_F(VariablesTest, FoldersOfPathVariablesAreNotReadAsReferences) {
  Session().cab_path = L"C:\\t#e%CORVANE_A%m@[p] [ctl]\\";
  Session().language = L"[ctl]";
  ExpectExpansions({
      {L"#CABPATH", L"C:\\t#e%CORVANE_A%m@[p] [ctl]\\"},
      {L"[ctl]|#CABPATH\\x|@[" + kLocation + L"\\Text]|#LANGUAGE", L"one|C:\\t#e%CORVANE_A%m@[p] [ctl]\\x|hello|one"},
      // Nor does a folder's bracket close one of the text.
      {L"[ctl #CABPATH", L"[ctl C:\\t#e%CORVANE_A%m@[p] [ctl]\\"},
  });
}

// Names are case-sensitive, and all letters after the # belong to the name, so #TEMPPATHx is not
// #TEMPPATH followed by x. A # in the middle of a word starts a reference too.
TEST_F(VariablesTest, UnknownBuiltInVariables) {
  ExpectErrors({
      {L"#TEMPPATHx", L"Invalid variable #TEMPPATHx in '#TEMPPATHx'"},
      {L"page#top", L"Invalid variable #top in 'page#top'"},
      {L"#cabpath", L"Invalid variable #cabpath in '#cabpath'"},
      // The text named is the one this step was given, after the environment step.
      {L"a %CORVANE_BAD%", L"Invalid variable #NOPE in 'a #NOPE'"},
  });
}

TEST_F(VariablesTest, RegistryReferences) {
  // The prefix leaves the reference open; each row adds the rest and, where wanted, the closing
  // bracket.
  const std::wstring at = L"@[" + kLocation;
  // The last backslash separates key and value name, so a trailing one means the default value.
  // Locations divided by | are tried in order until one exists. The text after the first comma is
  // the fallback and may contain commas itself. A missing key counts like a missing value, and
  // without a fallback the result is empty. The "default view" row needs a 32-bit process, since a
  // 64-bit one would find the value there.
  ExpectExpansions({
      {at + L"\\Text]", L"hello"},
      {L"<" + at + L"\\Text]>", L"<hello>"},
      {at + L"\\Dword]", L"4294967295"},
      {at + L"\\Multi]", L"a,b,c"},
      {at + L"\\EmptyMulti]", L""},
      {at + L"\\Sub\\]", L"sub default"},
      {at + L"\\Missing,fallback]", L"fallback"},
      {at + L"\\Missing,a,b]", L"a,b"},
      {at + L"\\Missing]", L""},
      {at + L"\\NoKey\\Text,fallback]", L"fallback"},
      {at + L"\\Missing|" + kLocation + L"\\Text]", L"hello"},
      {at + L"\\Text|" + kLocation + L"\\Dword]", L"hello"},
      {at + L"\\Missing|" + kLocation + L"\\Other,none]", L"none"},
      // Registry values pass through the control step, not the environment step.
      {at + L"\\Brackets]", L"v=one %CORVANE_A%"},
      {L"@[HKEY_LOCAL_MACHINE:WOW64_64\\" + kKey + L"\\Only64]", L"sixty-four"},
      {L"@[HKEY_LOCAL_MACHINE:WOW64_32\\" + kKey + L"\\Only64,32-bit view]", L"32-bit view"},
      {L"@[HKEY_LOCAL_MACHINE\\" + kKey + L"\\Only64,default view]", L"default view"},
      {L"@[]", L"@[]"},
      {at + L"\\Text", at + L"\\Text"},
  });
}

// A fallback covers missing values only: an unsupported type or an unknown root name is an error
// even with one. Types 2 and 3 are REG_EXPAND_SZ and REG_BINARY.
TEST_F(VariablesTest, RegistryReferenceErrors) {
  ExpectErrors({
      {L"@[" + kLocation + L"\\Expand]", L"Registry value '" + kKey + L"\\Expand' is of unsupported type 2"},
      {L"@[" + kLocation + L"\\Binary,x]", L"Registry value '" + kKey + L"\\Binary' is of unsupported type 3"},
      {L"@[HKEY_CURRENT_USER]", L"Invalid registry path 'HKEY_CURRENT_USER'"},
      {L"@[HKEY_CURRENT_USER:WOW64_99\\Software\\X]",
       L"Invalid WOW option 'WOW64_99' in 'HKEY_CURRENT_USER:WOW64_99\\Software\\X'"},
      {L"@[HKCU\\Software\\X,default]", L"Unknown HKEY: HKCU"},
  });
  std::wstring value;
  // The function takes the bare location without @[ and ]. A missing value is reported as false,
  // not as an exception.
  EXPECT_FALSE(ReadRegistryVariable(kLocation + L"\\Missing", value));
  ASSERT_TRUE(ReadRegistryVariable(kLocation + L"\\Dword", value));
  EXPECT_EQ(L"4294967295", value);
}

TEST_F(VariablesTest, ControlValues) {
  // A name runs from the first opening bracket to the next closing one. In [[ctl] it is therefore
  // "[ctl", which is unknown and becomes empty, while in [ctl]] the second closing bracket is left
  // over as text.
  ExpectExpansions({
      {L"/v [ctl]", L"/v one"},
      {L"[ctl][ctl]", L"oneone"},
      {L"[missing]", L""},
      {L"[[ctl]", L""},
      {L"[ctl]]", L"one]"},
      {L"a[b", L"a[b"},
      {L"[]", L"[]"},
      // Control values come last: what they bring in stays.
      {L"[env]", L"%CORVANE_A%"},
      {L"[nested]", L"[ctl]"},
  });
  // Looking up an unknown name must not add it to the map, as the index operator would.
  EXPECT_EQ(0u, Session().control_values.count(L"missing"));
  EXPECT_EQ(0u, Session().control_values.count(L"[ctl"));
  // Called directly, this step replaces control values only and leaves the environment reference
  // alone.
  EXPECT_EQ(L"%CORVANE_A% one", ExpandControlValues(L"%CORVANE_A% [ctl]"));
}

// The variant for the level in force, expanded; every variant is expanded, so one that
// cannot be fails whichever level runs.
TEST_F(VariablesTest, VariantForTheUILevel) {
  // The arguments are the full, silent and basic variants in that order, so the second is chosen
  // here.
  UILevelSetting().command_line_level = InstallUILevelSilent;
  EXPECT_EQ(L"silent alpha", ExpandForUILevel(L"full [ctl]", L"#UILEVEL %CORVANE_A%", L""));
  // The basic variant is empty, so the choice falls to the silent one, [ctl], which expands to
  // one.
  UILevelSetting().command_line_level = InstallUILevelBasic;
  EXPECT_EQ(L"one", ExpandForUILevel(L"full", L"[ctl]", L""));
  // The level is still basic and "b" would be chosen, yet the unknown variable in the full variant
  // raises its error.
  EXPECT_EQ(L"Invalid variable #NOPE in '#NOPE'", ErrorOf([] { ExpandForUILevel(L"#NOPE", L"s", L"b"); }));
}
