// Session state: the UI level in force, the variant choice, names, and the cab folder.
#include <windows.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/error.h"
#include "platform/files.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "test_support.h"

namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSingletons(); }
  void TearDown() override { ReleaseSingletons(); }
  // Sets both inputs of the level in force, so that nothing from an earlier table row remains.
  void Levels(InstallUILevel command_line, InstallUILevel configuration) {
    UILevelSetting().command_line_level = command_line;
    UILevelSetting().configuration_level = configuration;
  }
};

TEST_F(SessionTest, CommandLineLevelWinsOverTheDocument) {
  struct Case {
    InstallUILevel command_line, configuration, expected;
  };
  const Case cases[] = {
      {InstallUILevelNotSet, InstallUILevelNotSet, InstallUILevelFull},
      {InstallUILevelFull, InstallUILevelSilent, InstallUILevelFull},
      {InstallUILevelBasic, InstallUILevelSilent, InstallUILevelBasic},
      {InstallUILevelNotSet, InstallUILevelSilent, InstallUILevelSilent},
      {InstallUILevelNotSet, UILevelFromName(L"Silent"), InstallUILevelFull},
  };
  for (const Case& c : cases) {
    Levels(c.command_line, c.configuration);
    EXPECT_EQ(GetUILevel(), c.expected);
    EXPECT_EQ(IsBasicOrSilent(), c.expected != InstallUILevelFull);
    EXPECT_EQ(IsNotSilent(), c.expected != InstallUILevelSilent);
  }
}

TEST_F(SessionTest, SelectByUILevelFallsBack) {
  struct Case {
    InstallUILevel level;
    const wchar_t *full, *silent, *basic, *expected;
  };
  const Case cases[] = {
      {InstallUILevelFull, L"F", L"S", L"B", L"F"},  {InstallUILevelFull, L"", L"S", L"B", L""},
      {InstallUILevelBasic, L"F", L"S", L"B", L"B"}, {InstallUILevelBasic, L"F", L"S", L"", L"S"},
      {InstallUILevelBasic, L"F", L"", L"", L"F"},   {InstallUILevelSilent, L"F", L"S", L"B", L"S"},
      {InstallUILevelSilent, L"F", L"", L"B", L"B"}, {InstallUILevelSilent, L"F", L"", L"", L"F"},
  };
  for (const Case& c : cases) {
    Levels(c.level, InstallUILevelNotSet);
    EXPECT_EQ(SelectByUILevel(c.full, c.silent, c.basic), c.expected) << c.level << c.full << c.silent << c.basic;
  }
}

// Names are matched with their case, and an unknown name gives the not-set level without an error.
// In the other direction an unknown number throws, and the message carries that number.
TEST_F(SessionTest, NamesAndTheirErrors) {
  EXPECT_EQ(UILevelFromName(L"full"), InstallUILevelFull);
  EXPECT_EQ(UILevelFromName(L"basic"), InstallUILevelBasic);
  EXPECT_EQ(UILevelFromName(L"silent"), InstallUILevelSilent);
  EXPECT_EQ(UILevelFromName(L""), InstallUILevelNotSet);
  EXPECT_EQ(UILevelFromName(L"Full"), InstallUILevelNotSet);
  EXPECT_EQ(UILevelName(InstallUILevelNotSet), L"");
  EXPECT_EQ(UILevelName(InstallUILevelSilent), L"silent");
  EXPECT_EQ(SequenceName(SequenceInstall), L"install");
  EXPECT_EQ(SequenceName(SequenceUninstall), L"uninstall");
  EXPECT_EQ(ErrorOf([] { UILevelName(7); }), L"Unsupported UI level: 7");
  EXPECT_EQ(ErrorOf([] { SequenceName(-1); }), L"Unsupported install sequence: -1.");
}

TEST_F(SessionTest, DefaultsAndGuid) {
  InstallerSession& s = Session();
  EXPECT_EQ(s.sequence, SequenceInstall);
  EXPECT_EQ(s.language_id, 0);
  // A GUID in braces has 32 hexadecimal digits, 4 hyphens and 2 braces. The assertion guards front
  // and back against an empty string.
  ASSERT_EQ(s.guid.size(), 38u);
  EXPECT_EQ(s.guid.front(), L'{');
  EXPECT_EQ(s.guid.back(), L'}');
  // The text is copied because s refers to the session that the next line releases; s must not be
  // used after that.
  std::wstring first = s.guid;
  // The fixture's steps are run by hand to get a second session in one test. The framework's own
  // TearDown later releases that one.
  TearDown();
  SetUp();
  EXPECT_NE(Session().guid, first);
}

// Elevated (as every process under Wine is), the run's folder is a new one in the system's
// temporary folder that only Administrators and SYSTEM may change; otherwise the user's
// temporary folder joined with the GUID, as it always was.
TEST_F(SessionTest, CabPathIsMadeOnceAndOnlyOnDemand) {
  EXPECT_TRUE(Session().created_paths.admins_only) << "Wine runs every process elevated";
  for (const bool elevated : {true, false}) {
    SCOPED_TRACE(elevated ? "elevated" : "not elevated");
    TearDown();
    SetUp();
    InstallerSession& session = Session();
    session.created_paths.admins_only = elevated;
    EXPECT_EQ(session.GetCabPath(true), L"");
    const std::wstring expected = elevated ? GetSystemWindowsDirectoryPath() + L"\\Temp\\" + session.guid
                                           : CombinePath(GetTemporaryDirectory(), session.guid);
    EXPECT_FALSE(DirectoryExists(expected));
    const std::wstring path = session.GetCabPath(false);
    EXPECT_EQ(path, expected);
    EXPECT_TRUE(DirectoryExists(path));
    EXPECT_EQ(elevated, AccessListText(path).find(L";;;WD)") == std::wstring::npos) << WideToAnsi(AccessListText(path));
    EXPECT_EQ(session.GetCabPath(false), path);
    EXPECT_EQ(session.GetCabPath(true), path);
    RemoveDirectoryW(path.c_str());
  }
}

// Users may create folders in the system's temporary folder: one that already has the
// run's name is someone else's, and the run makes another; after its clean-up the run's
// folder is made again under its own name.
TEST_F(SessionTest, ElevatedRunNeverTakesAFolderItFinds) {
  const std::wstring planted = GetSystemWindowsDirectoryPath() + L"\\Temp\\" + Session().guid;
  ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
  const std::wstring path = Session().GetCabPath(false);
  EXPECT_NE(planted, path);
  EXPECT_EQ(GetDirectoryPart(planted), GetDirectoryPart(path));
  EXPECT_TRUE(IsGuidString(GetFileNamePart(path)));
  RemoveDirectoryW(path.c_str());
  EXPECT_EQ(path, Session().GetCabPath(false));
  RemoveDirectoryW(path.c_str());
  RemoveDirectoryW(planted.c_str());
}

}  // namespace
