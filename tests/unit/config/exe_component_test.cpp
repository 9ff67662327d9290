// The exe component: its command line for each sequence, UI level and set of additional
// arguments, and real runs under Wine in which a cmd process reads the response file
// written before it starts and the installation directory is created or left alone.
#include <windows.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "component_test_support.h"
#include "config/component_factory.h"
#include "config/exe_component.h"
#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/exit_code.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"

namespace {

const wchar_t kValueVariable[] = L"CORVANE_EXE_VALUE";
const int32_t kNotStarted = 0xFFFFFF;
// The line after "Executing: cmd ...": the program found for the bare name.
const std::wstring kCmdProgram = L"-- Program: " + GetSystemDirectoryPath() + L"\\cmd.exe";

// An exe component made the way a configuration makes it, from the attributes given
// as XML text (values in single quotes, so command lines may hold double quotes).
std::shared_ptr<ExeComponent> LoadExe(const std::wstring& attributes) {
  auto exe =
      LoadComponent<ExeComponent>(L"<component type=\"exe\" id=\"tool\" display_name=\"Tool\" " + attributes + L"/>");
  if (!exe) ADD_FAILURE() << "\"exe\" did not make an ExeComponent";
  return exe;
}

std::wstring Attr(const std::wstring& name, const std::wstring& value) { return name + L"='" + value + L"' "; }

std::string Bytes(const ByteBuffer& data) { return std::string(data.begin(), data.end()); }
void WriteText(const std::wstring& path, const std::string& text) {
  WriteWholeFile(path, ByteBuffer(text.begin(), text.end()));
}
std::string ReadText(const std::wstring& path) { return Bytes(ReadWholeFile(path)); }

TEST(ExeComponentLine, ChosenBySequenceLevelAndArguments) {
  struct Case {
    const wchar_t* attributes;
    InstallSequence sequence;
    InstallUILevel level;
    const wchar_t* star_args;  // /ComponentArgs for every component
    const wchar_t* tool_args;  // /ComponentArgs for the id "tool"
    const wchar_t* expected;   // the line, or the error when error is set
    bool error;
  };
  const std::wstring all_install =
      L"executable='setup.exe' executable_silent='setup.exe /s' executable_basic='setup.exe /b' "
      L"exeparameters='/full' exeparameters_silent='/quiet' exeparameters_basic='/passive' ";
  const std::wstring all_uninstall =
      L"uninstall_executable='remove.exe' uninstall_executable_silent='remove.exe /s' "
      L"uninstall_executable_basic='remove.exe /b' uninstall_exeparameters='/u' "
      L"uninstall_exeparameters_silent='/uq' uninstall_exeparameters_basic='/ub' ";
  const std::wstring both = all_install + all_uninstall;
  const Case cases[] = {
      {both.c_str(), SequenceInstall, InstallUILevelNotSet, L"", L"", L"setup.exe /full", false},
      {both.c_str(), SequenceInstall, InstallUILevelFull, L"", L"", L"setup.exe /full", false},
      {both.c_str(), SequenceInstall, InstallUILevelBasic, L"", L"", L"setup.exe /b /passive", false},
      {both.c_str(), SequenceInstall, InstallUILevelSilent, L"", L"", L"setup.exe /s /quiet", false},
      {both.c_str(), SequenceUninstall, InstallUILevelFull, L"", L"", L"remove.exe /u", false},
      {both.c_str(), SequenceUninstall, InstallUILevelBasic, L"", L"", L"remove.exe /b /ub", false},
      {both.c_str(), SequenceUninstall, InstallUILevelSilent, L"", L"", L"remove.exe /s /uq", false},
      // Only silent variants: basic falls back to them, full has nothing to run.
      {L"executable_silent='setup.exe /s' exeparameters_silent='/q'", SequenceInstall, InstallUILevelBasic, L"", L"",
       L"setup.exe /s /q", false},
      {L"executable_silent='setup.exe /s'", SequenceInstall, InstallUILevelSilent, L"", L"", L"setup.exe /s", false},
      {L"executable_silent='setup.exe /s'", SequenceInstall, InstallUILevelFull, L"", L"", L"", false},
      // Only plain attributes serve every level.
      {L"uninstall_executable='remove.exe' uninstall_exeparameters='/u'", SequenceUninstall, InstallUILevelSilent, L"",
       L"", L"remove.exe /u", false},
      // The install attributes never serve the uninstall sequence.
      {all_install.c_str(), SequenceUninstall, InstallUILevelFull, L"", L"", L"", false},
      // Additional arguments keep their own leading blank.
      {L"executable='setup.exe' exeparameters='/full'", SequenceInstall, InstallUILevelFull, L"/log x", L"",
       L"setup.exe /full  /log x", false},
      {L"executable='setup.exe'", SequenceInstall, InstallUILevelFull, L"/a", L"/b", L"setup.exe  /a /b", false},
      // Parameters alone still make a line.
      {L"exeparameters='/x'", SequenceInstall, InstallUILevelFull, L"", L"", L" /x", false},
      // Environment references in attributes, control values in attributes and arguments.
      {L"executable='%CORVANE_EXE_VALUE%\\setup.exe' exeparameters='DIR=[dir]'", SequenceInstall, InstallUILevelFull,
       L"", L"LOG=[dir]\\log.txt", L"value\\setup.exe DIR=C:\\Apps  LOG=C:\\Apps\\log.txt", false},
      {both.c_str(), static_cast<InstallSequence>(2), InstallUILevelFull, L"", L"", L"Unsupported install sequence: 2.",
       true},
  };
  SetEnvironmentVariableW(kValueVariable, L"value");
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(std::wstring(c.attributes) +
                            FormatString(L" | sequence %d | level %d | args ", c.sequence, c.level) + c.star_args +
                            L", " + c.tool_args));
    CreateSingletons();
    std::shared_ptr<ExeComponent> exe = LoadExe(c.attributes);
    SetRun(c.sequence, c.level);
    Session().control_values[L"dir"] = L"C:\\Apps";
    if (*c.star_args) Session().component_args[L"*"] = c.star_args;
    if (*c.tool_args) Session().component_args[L"tool"] = c.tool_args;
    if (c.error) {
      EXPECT_EQ(WideToAnsi(ErrorOf([&] { exe->GetCommandLine(); })), WideToAnsi(c.expected));
    } else {
      EXPECT_EQ(WideToAnsi(exe->GetCommandLine()), WideToAnsi(c.expected));
    }
    ReleaseSingletons();
  }
  SetEnvironmentVariableW(kValueVariable, nullptr);
}

// Real runs in a folder of the test's own; the variable and control value the
// templates refer to are set for every test.
class ExeRunTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    dir_ = GetTemporaryDirectory() + L"corvane-exe-" +
           AnsiToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    DeleteDirectory(dir_, kDeleteAll);
    CreateDirectories(dir_);
    SetEnvironmentVariableW(kValueVariable, L"value");
  }
  void TearDown() override {
    SetEnvironmentVariableW(kValueVariable, nullptr);
    DeleteDirectory(dir_, kDeleteAll);
    LoggedTest::TearDown();
  }

  // Loads the component in a fresh session and sets the run's state; the load's own
  // log line is dropped.
  std::shared_ptr<ExeComponent> Prepare(const std::wstring& attributes, InstallSequence sequence = SequenceInstall) {
    TakeLog();
    std::shared_ptr<ExeComponent> exe = LoadExe(attributes);
    TakeLog();
    SetRun(sequence, InstallUILevelSilent);
    Session().control_values[L"ctl"] = L"C";
    return exe;
  }

  // A cmd line that copies the response file where the test reads it after the run.
  std::wstring CopyCommand(const std::wstring& target) const {
    return L"cmd /c copy \"" + target + L"\" \"" + dir_ + L"seen.txt\"";
  }

  // Runs a component loaded from the attributes to its end; the exit code must be 0.
  void Run(const std::wstring& attributes, InstallSequence sequence = SequenceInstall) {
    std::shared_ptr<ExeComponent> exe = Prepare(attributes, sequence);
    exe->Exec();
    exe->Wait(100);
    EXPECT_EQ(exe->GetExitCode(), 0);
  }

  std::wstring dir_;
};

// Each format, as the process started after it sees the file.
TEST_F(ExeRunTest, ResponseFileFormatsWrittenBeforeTheRun) {
  const std::wstring temp = GetTemporaryDirectory();
  struct Case {
    const wchar_t* format;
    std::string template_text;
    std::string expected;
  };
  const Case cases[] = {
      // Copied byte for byte.
      {L"none", "Dir=%CORVANE_EXE_VALUE%\r\n[ctl]\n", "Dir=%CORVANE_EXE_VALUE%\r\n[ctl]\n"},
      // Everything expanded, square brackets included.
      {L"text", "user=%CORVANE_EXE_VALUE%\r\ndir=[ctl]\r\n#TEMPPATH\nplain",
       "user=value\r\ndir=C\r\n" + WideToAnsi(temp) + "\nplain"},
      // Only values after the first "=", lines split at "\r\n" only, final line end kept.
      {L"ini",
       "[Setup]\r\nDir=#TEMPPATH\\x\r\n key = %CORVANE_EXE_VALUE%\r\nplain %CORVANE_EXE_VALUE%\r\n"
       "a=%CORVANE_EXE_VALUE%=b\r\nx=1\nplain %CORVANE_EXE_VALUE%\r\n%CORVANE_EXE_VALUE%=[ctl]\r\n",
       "[Setup]\r\nDir=" + WideToAnsi(temp) +
           "x\r\n key = value\r\nplain %CORVANE_EXE_VALUE%\r\n"
           "a=value=b\r\nx=1\nplain value\r\n%CORVANE_EXE_VALUE%=C\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.format));
    const std::wstring source = dir_ + L"template.txt";
    const std::wstring target = dir_ + L"answers.txt";
    WriteText(source, c.template_text);
    Run(Attr(L"executable", CopyCommand(target)) + Attr(L"responsefile_source", source) +
        Attr(L"responsefile_target", target) + Attr(L"responsefile_format", c.format));
    EXPECT_EQ(ReadText(dir_ + L"seen.txt"), c.expected);
    RemoveFile(target);
    RemoveFile(dir_ + L"seen.txt");
  }
}

// The whole install run in the log: executable, directory, response file, parameters,
// the line, and the success judgement shared with cmd.
TEST_F(ExeRunTest, InstallRunLogsEachStepInOrder) {
  const std::wstring source = dir_ + L"setup.ini";
  const std::wstring target = dir_ + L"answers.ini";
  const std::wstring install = dir_ + L"app\\[ctl]\\bin";
  const std::wstring created = dir_ + L"app\\C\\bin";
  WriteText(source, "a=1\r\n");
  Run(Attr(L"executable_silent", L"cmd /c exit") + Attr(L"exeparameters_silent", L"0") +
      Attr(L"install_directory", install) + Attr(L"responsefile_source", source) +
      Attr(L"responsefile_target", target) + Attr(L"responsefile_format", L"ini") + Attr(L"returncodes_success", L"0"));
  EXPECT_TRUE(DirectoryExists(created));
  const std::vector<std::wstring> expected{
      L"-- Executable: cmd /c exit",
      L"-- Creating install_directory directory '" + created + L"'",
      L"-- Response file source: " + source + L" (ini)",
      L"-- Response file target: " + target,
      L"-- Additional command-line parameters: 0",
      L"Executing: cmd /c exit 0",
      kCmdProgram,
      L"Component 'tool' (Tool) return code 0, defined as success in '0'.",
  };
  EXPECT_EQ(Lines(TakeLog()), Lines(expected));

  // A second run finds the directory in place.
  Run(Attr(L"executable", L"cmd /c exit 0") + Attr(L"install_directory", install));
  EXPECT_EQ(Lines(TakeLog()), Lines({L"-- Executable: cmd /c exit 0", L"-- Directory '" + created + L"' exists",
                                     L"Executing: cmd /c exit 0", kCmdProgram}));
}

// The uninstall run uses its own response file attributes with the one format, and
// neither tests nor creates the installation directory.
TEST_F(ExeRunTest, UninstallUsesItsOwnResponseFileAndNoDirectory) {
  const std::wstring source = dir_ + L"remove.txt";
  const std::wstring target = dir_ + L"remove-answers.txt";
  WriteText(source, "remove=%CORVANE_EXE_VALUE%\r\n");
  Run(Attr(L"executable", L"cmd /c exit 1") + Attr(L"install_directory", dir_ + L"app") +
          Attr(L"responsefile_source", dir_ + L"missing.txt") + Attr(L"responsefile_target", dir_ + L"never.txt") +
          Attr(L"responsefile_format", L"text") + Attr(L"uninstall_executable", CopyCommand(target)) +
          Attr(L"uninstall_responsefile_source", source) + Attr(L"uninstall_responsefile_target", target),
      SequenceUninstall);
  EXPECT_EQ(ReadText(dir_ + L"seen.txt"), "remove=value\r\n");
  EXPECT_FALSE(DirectoryExists(dir_ + L"app"));
  EXPECT_FALSE(FileExists(dir_ + L"never.txt"));
  EXPECT_EQ(Lines(TakeLog()),
            Lines({L"-- Executable: " + CopyCommand(target), L"-- Response file source: " + source + L" (text)",
                   L"-- Response file target: " + target, L"Executing: " + CopyCommand(target), kCmdProgram}));
}

// "none" never overwrites; "text" and "ini" replace a longer file completely.
TEST_F(ExeRunTest, ExistingTarget) {
  const std::wstring source = dir_ + L"template.txt";
  const std::wstring target = dir_ + L"answers.txt";
  WriteText(source, "k=%CORVANE_EXE_VALUE%");
  for (const wchar_t* format : {L"none", L"text", L"ini"}) {
    SCOPED_TRACE(WideToAnsi(format));
    WriteText(target, "an older and longer response file");
    std::shared_ptr<ExeComponent> exe =
        Prepare(Attr(L"executable", L"cmd /c exit 0") + Attr(L"responsefile_source", source) +
                Attr(L"responsefile_target", target) + Attr(L"responsefile_format", format));
    if (std::wstring(format) == L"none") {
      const std::wstring message = ErrorOf([&] { exe->Exec(); });
      EXPECT_NE(message.find(L"Error copying \"" + source + L"\" to \"" + target + L"\": "), std::wstring::npos)
          << WideToAnsi(message);
      EXPECT_EQ(ReadText(target), "an older and longer response file");
      EXPECT_EQ(exe->GetExitCode(), kNotStarted);
    } else {
      exe->Exec();
      exe->Wait(100);
      EXPECT_EQ(ReadText(target), "k=value");
    }
  }
}

// Failures before the start leave the exit code at 16777215; a half-given response
// file is skipped without a word.
TEST_F(ExeRunTest, FailuresBeforeTheStartAndSkippedResponseFiles) {
  const std::wstring source = dir_ + L"template.txt";
  const std::wstring target = dir_ + L"answers.txt";
  WriteText(source, "k=v");
  const std::wstring run = Attr(L"executable", L"cmd /c exit 0");
  struct Case {
    std::wstring attributes;
    InstallSequence sequence;
    std::wstring error;  // empty: the run starts and succeeds
  };
  const Case cases[] = {
      {run + Attr(L"responsefile_source", source) + Attr(L"responsefile_target", target), SequenceInstall,
       L"Invalid response file format: "},
      {run + Attr(L"responsefile_source", source) + Attr(L"responsefile_target", target) +
           Attr(L"responsefile_format", L"Text"),
       SequenceInstall, L"Invalid response file format: Text"},
      {run + Attr(L"responsefile_source", source), SequenceInstall, L""},
      {run + Attr(L"responsefile_target", target) + Attr(L"responsefile_format", L"bogus"), SequenceInstall, L""},
      {Attr(L"executable_silent", L"") + Attr(L"uninstall_executable_basic", L"cmd /c exit 0"), SequenceInstall,
       L"Component command is empty"},
      {run, static_cast<InstallSequence>(2), L"Unsupported install sequence: 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.attributes));
    std::shared_ptr<ExeComponent> exe = Prepare(c.attributes, c.sequence);
    if (c.error.empty()) {
      exe->Exec();
      exe->Wait(100);
      EXPECT_EQ(exe->GetExitCode(), 0);
    } else {
      EXPECT_EQ(WideToAnsi(ErrorOf([&] { exe->Exec(); })), WideToAnsi(c.error));
      EXPECT_EQ(exe->GetExitCode(), kNotStarted);
    }
    EXPECT_FALSE(FileExists(target));
    // An empty line is logged like any other before it is refused.
    const std::vector<std::wstring> log = TakeLog();
    if (c.error == L"Component command is empty") {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(L"Executing: ", log.back());
    }
  }
  // A template that cannot be read names itself and leaves no target.
  std::shared_ptr<ExeComponent> exe =
      Prepare(run + Attr(L"responsefile_source", dir_ + L"missing.txt") + Attr(L"responsefile_target", target) +
              Attr(L"responsefile_format", L"ini"));
  EXPECT_NE(ErrorOf([&] { exe->Exec(); }).find(dir_ + L"missing.txt"), std::wstring::npos);
  EXPECT_FALSE(FileExists(target));
}

// The exit code judged by the return-code lists, as for cmd.
TEST_F(ExeRunTest, ExitCodeJudgedByReturnCodeLists) {
  struct Case {
    int code;
    const wchar_t* success;
    const wchar_t* reboot;
    const wchar_t* error;  // empty: success; else the message up to the exit code in words
    bool reboot_required;
  };
  const Case cases[] = {
      {3010, L"0", L"3010", L"", true},
      {7, L"3,!5", L"", L"", false},
      {5, L"0,3010", L"", L"Error executing component 'tool' (Tool), return code is not in '0,3010': ", false},
      {1, L"", L"", L"Error executing 'tool' (Tool): ", false},
      {0, L"", L"", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::shared_ptr<ExeComponent> exe =
        Prepare(Attr(L"executable", FormatString(L"cmd /c exit %d", c.code)) + Attr(L"returncodes_success", c.success) +
                Attr(L"returncodes_reboot", c.reboot));
    exe->Exec();
    if (*c.error) {
      EXPECT_EQ(WideToAnsi(ErrorOf([&] { exe->Wait(100); })),
                WideToAnsi(c.error + (L"exit code " + ExitCodeText(c.code))));
    } else {
      exe->Wait(100);
    }
    EXPECT_EQ(exe->GetExitCode(), c.code);
    EXPECT_EQ(exe->IsRebootRequired(), c.reboot_required);
  }
}

}  // namespace
