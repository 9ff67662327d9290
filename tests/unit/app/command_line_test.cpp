// The command line: switches in any letter case, values, the errors that end the
// parsing, and what the entry puts in force from the parsed value.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/application.h"
#include "app/command_line.h"
#include "logged_test.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/version.h"

namespace {

// Each test gets fresh singletons and a default parsed value in c, runs its arguments through
// Parse and then checks the fields of c. Most tests stop there, since parsing only fills the
// value; the one that calls ApplyCommandLine goes on to check the log, level setting and session.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSingletons();
    // Tests that loop over cases call SetUp again and depend on this assignment: without it a
    // switch from one case, such as /x, would still be set in the next.
    c = InstallerCommandLineInfo();
  }
  void TearDown() override { ReleaseSingletons(); }

  // Parses the arguments into |c|; the error message, or empty text when parsing succeeded.
  std::wstring Parse(const std::vector<std::wstring>& arguments) {
    // The exception is turned into text so that success and failure can be compared the same way.
    // Nothing is reset here: c keeps what was parsed before the error, and a second call without
    // SetUp continues on the same value.
    try {
      c.Parse(arguments);
    } catch (const std::exception& e) {
      return ErrorText(e);
    }
    return std::wstring();
  }

  InstallerCommandLineInfo c;
};

TEST_F(CommandLineTest, FlagsInAnyLetterCase) {
  ASSERT_EQ(Parse({L"/LOG", L"-ExtractCab", L"/displaycab", L"/DISPLAYCONFIG", L"/Reboot", L"/NoSplash", L"/HeLp",
                   L"/norestart"}),
            L"");
  EXPECT_TRUE(c.log);
  EXPECT_TRUE(c.extract_cab);
  EXPECT_TRUE(c.display_cab);
  EXPECT_TRUE(c.display_config);
  EXPECT_TRUE(c.reboot);
  EXPECT_FALSE(c.show_splash);
  EXPECT_TRUE(c.display_help);
  EXPECT_TRUE(c.no_restart);
}

TEST_F(CommandLineTest, DefaultsWithoutArguments) {
  ASSERT_EQ(Parse({}), L"");
  EXPECT_FALSE(c.display_help || c.extract_cab || c.display_cab || c.display_config || c.reboot || c.log ||
               c.no_restart);
  EXPECT_TRUE(c.show_splash);
  EXPECT_EQ(c.ui_level, InstallUILevelNotSet);
  EXPECT_EQ(c.sequence, SequenceInstall);
}

TEST_F(CommandLineTest, LaterLevelAndSequenceWin) {
  struct Case {
    std::vector<std::wstring> args;
    InstallUILevel level;
    InstallSequence sequence;
  };
  const Case cases[] = {
      {{L"/q", L"/qb"}, InstallUILevelBasic, SequenceInstall},
      {{L"/qb", L"/q"}, InstallUILevelSilent, SequenceInstall},
      {{L"/q", L"/NQ"}, InstallUILevelFull, SequenceInstall},
      {{L"/i", L"/x"}, InstallUILevelNotSet, SequenceUninstall},
      {{L"/x", L"/I"}, InstallUILevelNotSet, SequenceInstall},
  };
  for (const Case& expected : cases) {
    SetUp();
    ASSERT_EQ(Parse(expected.args), L"");
    EXPECT_EQ(c.ui_level, expected.level) << Join(expected.args, L" ");
    EXPECT_EQ(c.sequence, expected.sequence) << Join(expected.args, L" ");
  }
}

TEST_F(CommandLineTest, ValuesGoWhereTheyBelong) {
  ASSERT_EQ(Parse({L"/ConfigFile", L"C:\\c.xml", L"/Launcher", L"C:\\l.exe", L"/launcherargs", L"x y",
                   L"/CompleteCommandArgs", L"done", L"/LogFile", L"C:\\logs\\x.log", L"/LAYOUT", L"D:\\share"}),
            L"");
  EXPECT_EQ(c.layout, L"D:\\share");
  EXPECT_EQ(c.config_file, L"C:\\c.xml");
  EXPECT_EQ(c.launcher.launcher_path, L"C:\\l.exe");
  EXPECT_EQ(c.launcher.launcher_args, L"x y");
  EXPECT_EQ(c.complete_command_args, L"done");
  EXPECT_EQ(c.log_file, L"C:\\logs\\x.log");
  EXPECT_EQ(c.expected_value, InstallerCommandLineInfo::ExpectNone);
}

TEST_F(CommandLineTest, ComponentAndControlPairs) {
  ASSERT_EQ(Parse({L"/ComponentArgs", L"MyApp:/a:b", L"/componentargs", L"k:", L"/ComponentArgs", L":v",
                   L"/ComponentArgs", L"MyApp:later", L"/ControlArgs", L"edit1:text"}),
            L"");
  using Map = std::map<std::wstring, std::wstring>;
  EXPECT_EQ(c.component_args, (Map{{L"MyApp", L"later"}, {L"k", L""}, {L"", L"v"}}));
  EXPECT_EQ(c.control_args, (Map{{L"edit1", L"text"}}));
}

// "/Switch:value" lets a value begin with "/" or "-"; the value is everything after the
// first colon, so the spaced form and the colon form of a value switch give the same.
TEST_F(CommandLineTest, ValueInTheSwitchArgument) {
  ASSERT_EQ(Parse({L"/CompleteCommandArgs:/S /norestart", L"-LAUNCHERARGS:/q", L"/LogFile:C:\\x.log",
                   L"/ComponentArgs:MyApp:/a:b", L"/ControlArgs:dir:-d", L"/ConfigFile:", L"/Launcher:-l.exe",
                   L"/Layout:E:\\offline"}),
            L"");
  EXPECT_EQ(c.complete_command_args, L"/S /norestart");
  EXPECT_EQ(c.launcher.launcher_args, L"/q");
  EXPECT_EQ(c.ui_level, InstallUILevelNotSet);  // the value did not silence the run
  EXPECT_EQ(c.log_file, L"C:\\x.log");
  EXPECT_EQ(c.component_args.at(L"MyApp"), L"/a:b");
  EXPECT_EQ(c.control_args.at(L"dir"), L"-d");
  EXPECT_EQ(c.config_file, L"");
  EXPECT_EQ(c.launcher.launcher_path, L"-l.exe");
  EXPECT_EQ(c.layout, L"E:\\offline");
  EXPECT_EQ(c.expected_value, InstallerCommandLineInfo::ExpectNone);

  // Switches without a value take none this way, and take no effect either.
  for (const wchar_t* flag : {L"/q:x", L"/Log:", L"/Reboot:1"}) {
    SetUp();
    EXPECT_EQ(Parse({flag}), L"Invalid command-line parameter: " + std::wstring(flag)) << flag;
    EXPECT_EQ(c.ui_level, InstallUILevelNotSet);
    EXPECT_FALSE(c.log || c.reboot);
  }
  SetUp();
  EXPECT_EQ(Parse({L"/ComponentArgs:nocolon"}), L"Invalid component argument: nocolon");
}

TEST_F(CommandLineTest, RebootChainWrittenByTheRestartEntry) {
  ASSERT_EQ(Parse({L"/q", L"/Reboot", L"/RebootChain:2:0a1b2c3d"}), L"");
  EXPECT_EQ(c.reboot_chain_count, 2u);
  EXPECT_EQ(c.reboot_chain_key, L"0a1b2c3d");
  // In order: a count of zero, a count that is no number, no colon, an empty key, a digit followed
  // by a letter, and a count of five digits.
  for (const wchar_t* value : {L"0:0a1b2c3d", L"x:0a1b2c3d", L"2", L"2:", L"1x:k", L"12345:k"}) {
    SetUp();
    EXPECT_EQ(Parse({L"/RebootChain", value}), L"Invalid reboot chain: " + std::wstring(value)) << value;
  }
}

// The result file reports a command line that failed too, wherever it is named.
TEST_F(CommandLineTest, ResultFileTakenAlsoAfterABadArgument) {
  struct Case {
    std::vector<std::wstring> args;
    const wchar_t* error;
    const wchar_t* result_file;
  } cases[] = {
      {{L"/ResultFile", L"C:\\r.json"}, L"", L"C:\\r.json"},
      {{L"/Bogus", L"/q", L"/ResultFile", L"C:\\r.json"}, L"Invalid command-line parameter: /Bogus", L"C:\\r.json"},
      {{L"stray", L"-resultfile:C:\\r.json"}, L"Unexpected command-line argument: stray", L"C:\\r.json"},
      {{L"/Bogus", L"/ResultFile", L"/q"}, L"Invalid command-line parameter: /Bogus", L""},
      {{L"/Bogus", L"/ResultFiles", L"r"}, L"Invalid command-line parameter: /Bogus", L""},
      {{L"/ResultFile", L"a", L"/Bogus", L"/ResultFile:b"}, L"Invalid command-line parameter: /Bogus", L"b"},
  };
  for (const Case& expected : cases) {
    SetUp();
    EXPECT_EQ(Parse(expected.args), expected.error) << Join(expected.args, L" ");
    EXPECT_EQ(c.result_file, expected.result_file) << Join(expected.args, L" ");
    // Nothing else after the bad argument takes effect.
    EXPECT_EQ(c.ui_level, InstallUILevelNotSet);
  }
}

// The rest of the continuation that the restart entry writes after the chain.
TEST_F(CommandLineTest, ContinuationWrittenByTheRestartEntry) {
  ASSERT_EQ(Parse({L"/Reboot", L"/RebootResume:2:1:0a1b2c3d,11111111:1031:Deutsch: Schweiz",
                   L"/RebootDirectory:C:\\Setup Dir"}),
            L"");
  EXPECT_EQ(c.resume_configuration, 2u);
  EXPECT_EQ(c.resume_sequence, SequenceUninstall);
  EXPECT_EQ(c.resume_components, L"0a1b2c3d,11111111");
  EXPECT_EQ(c.language_id, 1031);
  EXPECT_EQ(c.language, L"Deutsch: Schweiz");
  EXPECT_EQ(c.directory, L"C:\\Setup Dir");
  for (const wchar_t* value : {L"0:0::0:", L"1:2::0:", L"1:0::0", L"x:0::0:", L"1"}) {
    SetUp();
    EXPECT_EQ(Parse({L"/RebootResume:" + std::wstring(value)}), L"Invalid restart continuation: " + std::wstring(value))
        << value;
  }
}

// A continuation starts where the run before the restart was started, with its language.
TEST_F(CommandLineTest, AppliedContinuationSetsTheLanguageAndTheFolder) {
  const std::wstring before = GetCurrentDirectoryPath();
  const std::wstring folder = GetTemporaryDirectory() + L"corvane command line #1";
  CreateDirectories(folder);
  ASSERT_EQ(Parse({L"/RebootResume:1:0::1031:Deutsch", L"/RebootDirectory:" + folder}), L"");
  ApplyCommandLine(c);
  const std::wstring after = GetCurrentDirectoryPath();
  SetCurrentDirectoryPath(before);
  DeleteDirectory(folder, kDeleteAll);
  EXPECT_EQ(folder, after);
  EXPECT_EQ(Session().language_id, 1031);
  EXPECT_EQ(Session().language, L"Deutsch");
}

// Every argument the restart entry carries reads back exactly, whatever blanks, quotes
// and backslashes it holds.
TEST(AppendArgument, ReadsBackExactly) {
  const std::vector<std::wstring> values = {L"plain",
                                            L"two words",
                                            L"",
                                            L"say \"hi\"",
                                            L"C:\\Program Files\\",
                                            L"a\\\\\"b",
                                            L"\\\"",
                                            L"tab\there",
                                            L"end\\\\",
                                            L"\"",
                                            L"x\\y z",
                                            L"/ControlArgs:dir:C:\\My \"Apps\"\\"};
  std::wstring line = L"setup.exe";
  for (const std::wstring& value : values) AppendArgument(line, value);
  std::vector<std::wstring> read = SplitCommandLine(line);
  read.erase(read.begin());
  EXPECT_EQ(values, read) << WideToAnsi(line);
}

TEST_F(CommandLineTest, LogFileFollowedBySwitchKeepsTheName) {
  ASSERT_EQ(Parse({L"/LogFile", L"/Log"}), L"");
  // /Log is read as a switch and not taken as the file name, so the name stays empty while logging
  // is turned on.
  EXPECT_EQ(c.log_file, L"");
  EXPECT_TRUE(c.log);
  // A value switch at the end has no effect.
  ASSERT_EQ(Parse({L"/ConfigFile"}), L"");
  EXPECT_EQ(c.config_file, L"");
}

TEST_F(CommandLineTest, Errors) {
  struct Case {
    std::vector<std::wstring> args;
    const wchar_t* message;
  };
  const Case cases[] = {
      {{L"/bogus"}, L"Invalid command-line parameter: /bogus"},
      {{L"-Bogus"}, L"Invalid command-line parameter: /Bogus"},
      {{L"/"}, L"Invalid command-line parameter: /"},
      {{L"stray"}, L"Unexpected command-line argument: stray"},
      {{L"/ComponentArgs", L"a:1", L"b:2"}, L"Unexpected command-line argument: b:2"},
      {{L"/ComponentArgs", L"nocolon"}, L"Invalid component argument: nocolon"},
      {{L"/ControlArgs", L"nocolon"}, L"Invalid control argument: nocolon"},
      {{L"/Log", L"/q"}, L""},
  };
  for (const Case& expected : cases) {
    SetUp();
    EXPECT_EQ(Parse(expected.args), expected.message) << Join(expected.args, L" ");
  }
}

TEST_F(CommandLineTest, SwitchesBeforeAnErrorStayParsed) {
  EXPECT_EQ(Parse({L"/q", L"/bogus", L"/x"}), L"Invalid command-line parameter: /bogus");
  EXPECT_EQ(c.ui_level, InstallUILevelSilent);
  // Parsing ends at /bogus, so the /x behind it is never applied.
  EXPECT_EQ(c.sequence, SequenceInstall);
}

// Parsing changes nothing; the entry puts the value in force, the log file name
// expanded once the level is.
TEST_F(CommandLineTest, AppliedValueSetsTheSessionsState) {
  ASSERT_EQ(Parse({L"/LogFile", L"C:\\logs\\#UILEVEL.log", L"/qb", L"/x", L"/ComponentArgs", L"a:1", L"/ControlArgs",
                   L"b:2", L"/Log"}),
            L"");
  EXPECT_FALSE(Log().logging_enabled);
  EXPECT_EQ(UILevelSetting().command_line_level, InstallUILevelNotSet);
  ApplyCommandLine(c);
  EXPECT_TRUE(Log().logging_enabled);
  // /LogFile comes before /qb, yet #UILEVEL becomes "basic": the name is kept unexpanded while
  // parsing and resolved only when the value is applied.
  EXPECT_EQ(Log().file_name(), L"C:\\logs\\basic.log");
  EXPECT_EQ(UILevelSetting().command_line_level, InstallUILevelBasic);
  EXPECT_EQ(Session().sequence, SequenceUninstall);
  EXPECT_EQ(Session().component_args.at(L"a"), L"1");
  EXPECT_EQ(Session().control_values.at(L"b"), L"2");
}

TEST(UsageText, LinesAndOwnFileName) {
  std::wstring text = UsageText();
  std::vector<std::wstring> lines = Split(text, L"\n");
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_TRUE(StartsWith(lines[0], L"Usage: ")) << lines[0];
  EXPECT_TRUE(EndsWith(lines[0], L"app_tests.exe [args]")) << lines[0];
  EXPECT_EQ(lines[1], L"");
  EXPECT_EQ(lines[2], L" /? or /help : this help screen");
  EXPECT_EQ(lines[18], L" /LauncherArgs [args] : additional launcher args on reboot");
  EXPECT_EQ(lines[19], L" /nosplash : do not show the splash window");
  EXPECT_EQ(lines[20], L" /ResultFile [path] : write the run's result as JSON");
  EXPECT_EQ(lines[21], L" /NoRestart : never restart the machine (exit code 3010)");
  EXPECT_EQ(lines[22], L" /Layout [folder] : copy the setup and every file it downloads into a folder");
  EXPECT_EQ(lines[23], L"");
  EXPECT_EQ(lines[24], std::wstring(L"Built by Corvane (CVN), version ") + kBootstrapperVersion);
}

}  // namespace
