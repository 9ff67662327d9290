// The check factory, the And/Or/Not operators, directory checks and file checks, against
// real directories and the tree's executables with version resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/installed_check.h"
#include "config/installed_check_directory.h"
#include "config/installed_check_operator.h"
#include "installed_check_support.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The fixture of tests/fixtures/version.cmake with one translation, file version 6.0.2900.2180.
const std::wstring kVersioned = TestDataPath(L"version/one.exe");

// Gives each test one directory that exists and one path that does not. The directory is created
// again for every test, so a test may delete it or put files in it.
class InstalledCheckTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    existing_ = GetTemporaryDirectory() + L"corvane-checks-dir";
    CreateDirectories(existing_);
    // Just a name: nothing creates it, so paths below it are missing as well.
    missing_ = GetTemporaryDirectory() + L"corvane-checks-missing";
  }
  void TearDown() override {
    // Removes the contents too, such as the text file of FileCheckErrors. The call is also made
    // after a test that has already deleted the directory.
    DeleteDirectory(existing_, kDeleteAll);
    SetEnvironmentVariableW(L"CORVANE_CHECK_DIR", nullptr);
    LoggedTest::TearDown();
  }
  // Returns one element, which serves both as a whole document for LoadCheck and as a child to
  // paste into an operator. The path is not escaped, so it must not contain characters special to
  // XML.
  std::wstring Directory(const std::wstring& path) {
    return L"<installedcheck type=\"check_directory\" path=\"" + path + L"\"/>";
  }
  std::wstring existing_;
  std::wstring missing_;
};

}  // namespace

TEST_F(InstalledCheckTest, FactoryKnowsTheFourTypesExactly) {
  EXPECT_TRUE(CreateInstalledCheck(L"check_registry_value"));
  EXPECT_TRUE(CreateInstalledCheck(L"check_file"));
  EXPECT_TRUE(CreateInstalledCheck(L"check_directory"));
  EXPECT_TRUE(CreateInstalledCheck(L"check_product"));
  // Names must match in full and in case. The operator's element name is refused as well, because
  // LoadCheck creates operators from the element name and does not go through the factory for
  // them.
  for (const wchar_t* type : {L"Check_File", L"check_registry", L"", L"installedcheckoperator"}) {
    EXPECT_EQ(std::wstring(L"Invalid installed check type '") + type + L"'",
              ErrorOf([&] { CreateInstalledCheck(type); }));
  }
}

TEST_F(InstalledCheckTest, DirectoryCheckExpandsItsPathOnceAtLoad) {
  SetEnvironmentVariableW(L"CORVANE_CHECK_DIR", existing_.c_str());
  shared_any<InstalledCheck> check = LoadCheck(Directory(L"%CORVANE_CHECK_DIR%"));
  // The load line already shows the real directory in place of the reference, which places the
  // expansion in Load.
  EXPECT_EQ(std::vector<std::wstring>{L"Loaded 'directory' installed check '" + existing_ + L"'"}, TakeLog());
  EXPECT_TRUE(check->IsInstalled());
  // Later changes of the variable do not move a loaded check.
  SetEnvironmentVariableW(L"CORVANE_CHECK_DIR", missing_.c_str());
  EXPECT_TRUE(check->IsInstalled());
  DeleteDirectory(existing_, kDeleteAll);
  // The same check object turns false once the directory is gone, so the path is fixed at load but
  // the disk is consulted again on evaluation.
  EXPECT_FALSE(check->IsInstalled());  // evaluated afresh

  EXPECT_FALSE(LoadCheck(Directory(missing_))->IsInstalled());
  // An empty path is an ordinary negative answer and raises no error.
  EXPECT_FALSE(LoadCheck(Directory(L""))->IsInstalled());
}

TEST_F(InstalledCheckTest, OperatorsCombineTheirChildren) {
  const std::wstring yes = Directory(existing_);
  const std::wstring no = Directory(missing_);
  struct Case {
    const wchar_t* type;
    std::vector<std::wstring> children;
    bool expected;
  } cases[] = {
      {L"And", {}, false},        {L"Or", {}, false},       {L"Not", {}, true},       {L"And", {yes, yes}, true},
      {L"And", {yes, no}, false}, {L"Or", {no, yes}, true}, {L"Or", {no, no}, false}, {L"Not", {no, no}, true},
      {L"Not", {no, yes}, false},  // Not over several checks means none of them
      {L"Not", {yes}, false},
  };
  for (const Case& c : cases) {
    const std::wstring xml = std::wstring(L"<installedcheckoperator type=\"") + c.type + L"\">" +
                             Join(c.children, L"") + L"</installedcheckoperator>";
    EXPECT_EQ(c.expected, LoadCheck(xml)->IsInstalled()) << WideToAnsi(xml);
  }
}

TEST_F(InstalledCheckTest, OperatorLoadsNestedChildrenInOrderAndSkipsComments) {
  SetEnvironmentVariableW(L"CORVANE_CHECK_OP", L"Or");
  shared_any<InstalledCheck> check = LoadCheck(
      L"<installedcheckoperator type=\"And\" description=\"both\">"
      L"<!-- an editor's note -->text"
      L"<installedcheckoperator type=\"%CORVANE_CHECK_OP%\">" +
      Directory(missing_) + Directory(existing_) +
      L"</installedcheckoperator>"
      L"<installedcheckoperator type=\"Not\">" +
      Directory(missing_) +
      L"</installedcheckoperator>"
      L"</installedcheckoperator>");
  SetEnvironmentVariableW(L"CORVANE_CHECK_OP", nullptr);
  // Children log as they load, then their operator; the type is expanded for the log.
  // The log also shows that the root and its first child are operators.
  EXPECT_EQ((std::vector<std::wstring>{
                L"Loaded 'directory' installed check '" + missing_ + L"'",
                L"Loaded 'directory' installed check '" + existing_ + L"'",
                L"Loaded 'Or' installed check operator",
                L"Loaded 'directory' installed check '" + missing_ + L"'",
                L"Loaded 'Not' installed check operator",
                L"Loaded 'And' installed check operator",
            }),
            TakeLog());
  const auto* root = static_cast<const InstalledCheckOperator*>(check.get());
  EXPECT_EQ(L"both", root->description);
  ASSERT_EQ(2u, root->installedchecks.size());
  // The inner type is expanded when evaluated; the variable is gone now.
  EXPECT_EQ(L"Invalid check operator \"\"", ErrorOf([&] { check->IsInstalled(); }));
  SetEnvironmentVariableW(L"CORVANE_CHECK_OP", L"Or");
  EXPECT_TRUE(check->IsInstalled());
  SetEnvironmentVariableW(L"CORVANE_CHECK_OP", nullptr);
}

TEST_F(InstalledCheckTest, OperatorErrors) {
  // The type is checked when evaluated, not when loaded.
  shared_any<InstalledCheck> lower = LoadCheck(L"<installedcheckoperator type=\"and\"/>");
  EXPECT_EQ(L"Invalid check operator \"and\"", ErrorOf([&] { lower->IsInstalled(); }));

  EXPECT_EQ(L"Unexpected node 'check'",
            ErrorOf([&] { LoadCheck(L"<installedcheckoperator type=\"Or\"><check/></installedcheckoperator>"); }));
  EXPECT_EQ(L"Invalid installed check type 'check_dir'", ErrorOf([&] {
              LoadCheck(
                  L"<installedcheckoperator type=\"Or\"><installedcheck type=\"check_dir\"/>"
                  L"</installedcheckoperator>");
            }));
  // The first false child ends an And: the broken check after it is never asked.
  shared_any<InstalledCheck> short_cut =
      LoadCheck(L"<installedcheckoperator type=\"And\">" + Directory(missing_) +
                L"<installedcheck type=\"check_registry_value\" rootkey=\"HKCU\" path=\"x\" comparison=\"exists\"/>"
                L"</installedcheckoperator>");
  EXPECT_FALSE(short_cut->IsInstalled());
}

TEST_F(InstalledCheckTest, OperatorsNestDownToTheLimit) {
  // Writes all opening tags before the closing ones, so the elements lie inside each other and the
  // depth equals the number of levels.
  auto nested = [](int levels) {
    std::wstring xml;
    for (int i = 0; i < levels; ++i) xml += L"<installedcheckoperator type=\"Or\">";
    for (int i = 0; i < levels; ++i) xml += L"</installedcheckoperator>";
    return xml;
  };
  // At exactly the limit the document still loads. The innermost Or has no children and is false,
  // and each Or around it passes that false on.
  EXPECT_FALSE(LoadCheck(nested(256))->IsInstalled());
  // Some thousands of levels used to overflow the stack; the 257th tag starts at column 256 * 34 + 1.
  EXPECT_EQ(L"Elements nested deeper than 256 levels at 1:8705", ErrorOf([&] { LoadCheck(nested(300)); }));
}

TEST_F(InstalledCheckTest, FileCheckComparesVersions) {
  const std::wstring missing = missing_ + L"\\none.exe";
  struct Case {
    std::wstring file;
    const wchar_t* version;
    const wchar_t* comparison;
    const wchar_t* default_value;
    bool expected;
  } cases[] = {
      {kVersioned, L"", L"exists", L"", true},
      {missing, L"", L"exists", L"True", false},  // exists never uses the default
      {kVersioned, L"6.0.2900.2180", L"match", L"", true},
      {kVersioned, L"6.0", L"match", L"", false},  // text, not version, equality
      {kVersioned, L"6.0", L"version", L"", true},
      {kVersioned, L"6.1", L"version", L"", false},
      {kVersioned, L"6.0.2900.2180", L"version_eq", L"", true},
      {kVersioned, L"6.0.2900.2181", L"version_eq", L"", false},
      {kVersioned, L"7", L"version_lt", L"", true},
      {kVersioned, L"6.0.2900.2180", L"version_lt", L"", false},
      {kVersioned, L"6.0.2900.2180", L"version_le", L"", true},
      {kVersioned, L"6.0.2900.2179", L"version_gt", L"", true},
      {kVersioned, L"6.0.2900.2180", L"version_gt", L"", false},
      {kVersioned, L"6.0.2900.2181", L"version_ge", L"", false},
      {missing, L"1.0", L"version", L"True", true},
      {missing, L"1.0", L"no_such_comparison", L"", false},  // unnoticed while the file is missing
      {kVersioned, L"", L"version", L"true", true},
      {kVersioned, L"", L"version", L"", false},
  };
  for (const Case& c : cases) {
    const std::wstring xml = L"<installedcheck type=\"check_file\" filename=\"" + c.file + L"\" fileversion=\"" +
                             c.version + L"\" comparison=\"" + c.comparison + L"\" defaultvalue=\"" + c.default_value +
                             L"\"/>";
    EXPECT_EQ(c.expected, LoadCheck(xml)->IsInstalled()) << WideToAnsi(xml);
  }
}

TEST_F(InstalledCheckTest, FileCheckLogsEachStep) {
  const std::wstring missing = missing_ + L"\\none.exe";
  LoadCheck(L"<installedcheck type=\"check_file\" filename=\"" + kVersioned +
            L"\" fileversion=\"6.0\" comparison=\"version\"/>")
      ->IsInstalled();
  LoadCheck(L"<installedcheck type=\"check_file\" filename=\"" + missing +
            L"\" fileversion=\"6.0\" comparison=\"version\" defaultvalue=\"TRUE\"/>")
      ->IsInstalled();
  LoadCheck(L"<installedcheck type=\"check_file\" filename=\"" + kVersioned + L"\" comparison=\"version\"/>")
      ->IsInstalled();
  // The third check has neither fileversion nor defaultvalue. Its result is the default, logged as
  // false, and the "File version not found" line refers to the check's own missing version: the
  // first check read 6.0.2900.2180 from the same file.
  EXPECT_EQ((std::vector<std::wstring>{
                L"Loaded 'file' installed check '" + kVersioned + L"'",
                L"Checking file: " + kVersioned,
                L"File version: " + kVersioned + L" - 6.0.2900.2180",
                L"Loaded 'file' installed check '" + missing + L"'",
                L"Checking file: " + missing,
                L"*** File not found: " + missing + L", default value: true",
                L"Loaded 'file' installed check '" + kVersioned + L"'",
                L"Checking file: " + kVersioned,
                L"*** File version not found: " + kVersioned + L", default value: false",
            }),
            TakeLog());
}

TEST_F(InstalledCheckTest, FileCheckErrors) {
  auto check = [](const std::wstring& file, const std::wstring& comparison, const std::wstring& extra) {
    return LoadCheck(L"<installedcheck type=\"check_file\" filename=\"" + file +
                     L"\" fileversion=\"1.0\" comparison=\"" + comparison + L"\" " + extra + L"/>");
  };
  EXPECT_EQ(L"Invalid comparison type \"contains\"",
            ErrorOf([&] { check(kVersioned, L"contains", L"")->IsInstalled(); }));
  EXPECT_EQ(L"Invalid comparison type \"version_patch\"",
            ErrorOf([&] { check(kVersioned, L"version_patch", L"")->IsInstalled(); }));
  // The default is read before the file is looked at, so a bad one fails on any file.
  EXPECT_EQ(L"Invalid boolean value: yes",
            ErrorOf([&] { check(kVersioned, L"version", L"defaultvalue=\"yes\"")->IsInstalled(); }));

  // A file without version information: the version reader's own error comes through.
  const std::wstring plain = existing_ + L"\\plain.txt";
  WriteWholeFile(plain, ByteBuffer{'x'});
  const std::wstring expected = ErrorOf([&] { GetFileVersion(plain); });
  EXPECT_FALSE(expected.empty());
  EXPECT_NE(L"<no exception>", expected);
  EXPECT_EQ(expected, ErrorOf([&] { check(plain, L"version", L"")->IsInstalled(); }));
}
