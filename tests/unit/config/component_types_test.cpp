// The component types: their command lines for each sequence, UI level and set of
// additional arguments, the return-code rules, and real runs under Wine (cmd exit codes,
// a wixl package installed and removed by msiexec, missing patches and updates, and a
// document opened through the shell).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "component_test_support.h"
#include "config/cmd_component.h"
#include "config/components.h"
#include "config/msi_component.h"
#include "config/msp_component.h"
#include "config/msu_component.h"
#include "config/openfile_component.h"
#include "config/process_component.h"
#include "installed_check_support.h"
#include "platform/exit_code.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"

namespace {

// The package of tests/fixtures/components.cmake.
const std::wstring kProductCode = L"{C0A7A11E-5EED-4D1B-9A3C-0000000000D1}";
// Installed and removed for real by MsiInstallsAndRemovesAPackage, where the product code above
// serves both to look for the product and to uninstall it.
const std::wstring kPackage = TestDataPath(L"components/CorvaneComponent.msi");

// Fixes the working directory, on which the expected absolute paths depend, and puts back the
// state of the process that the tests change.
class ComponentTypesTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    wchar_t directory[MAX_PATH] = {};
    // The working directory belongs to the whole process, so it is remembered here and restored in
    // TearDown for the tests that follow.
    GetCurrentDirectoryW(MAX_PATH, directory);
    saved_directory_ = directory;
    // Relative packages are made absolute against this folder.
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\windows"));
  }
  void TearDown() override {
    SetCurrentDirectoryW(saved_directory_.c_str());
    SetEnvironmentVariableW(L"CORVANE_TYPES_TOOL", nullptr);
    LoggedTest::TearDown();
  }
  std::wstring saved_directory_;
};

// The fixed id "c" and name "c name" are what the expected messages and the keys of additional
// arguments refer to. The cast to ProcessComponent is not checked at run time, so |type| must be
// one that runs a program, not openfile.
shared_any<ProcessComponent> Process(const std::wstring& type, const std::wstring& attributes) {
  return LoadComponent<ProcessComponent>(L"<component type=\"" + type + L"\" id=\"c\" display_name=\"c name\" " +
                                         attributes + L"/>");
}

// The shell's cmd.exe may still hold the folder's files for a moment after it wrote them.
void RemoveFolder(const std::wstring& folder) {
  // Up to 50 attempts with 100 ms between them, about five seconds in all. A false result and an
  // exception are treated alike: wait and try again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    try {
      if (DeleteDirectory(folder, kDeleteAll)) return;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Marks the test as failed but lets it run on, so the caller's remaining checks are still made.
  ADD_FAILURE() << "cannot remove " << WideToAnsi(folder);
}

using Args = std::map<std::wstring, std::wstring>;

// One expected command line: the component's type and attributes, the session state under which it
// is asked for, and the exact text. |args| is keyed as /ComponentArgs is: "*", an id or a display
// name.
struct LineCase {
  const wchar_t* type;
  const wchar_t* attributes;
  InstallSequence sequence;
  InstallUILevel level;
  Args args;
  const wchar_t* line;
};

}  // namespace

// The rows fix how parts are chosen. Silent and basic stand in for each other, and either falls
// back on the other before the full form is used. An uninstall takes no parameters from the
// install side, but without an uninstall_package an msi uses package. Relative paths are joined to
// C:\windows and tidied, so "..\a.msi" gives C:\a.msi; a product code gets no folder, even without
// braces.
TEST_F(ComponentTypesTest, CommandLines) {
  const InstallSequence in = SequenceInstall;
  const InstallSequence out = SequenceUninstall;
  // clang-format off
  const LineCase cases[] = {
      // msi
      {L"msi", L"package=\"setup.msi\" cmdparameters_silent=\"/qn\"", in, InstallUILevelSilent, {},
       L"msiexec /i \"C:\\windows\\setup.msi\" /qn"},
      {L"msi", L"package=\"setup.msi\" cmdparameters=\"/qf\" cmdparameters_silent=\"/qn\"", in, InstallUILevelFull, {},
       L"msiexec /i \"C:\\windows\\setup.msi\" /qf"},
      {L"msi", L"package=\"setup.msi\" cmdparameters=\"/qf\" cmdparameters_silent=\"/qn\"", in, InstallUILevelNotSet,
       {}, L"msiexec /i \"C:\\windows\\setup.msi\" /qf"},
      // Only a silent variant: the basic level uses it too.
      {L"msi", L"package=\"setup.msi\" cmdparameters=\"/qf\" cmdparameters_silent=\"/qn\"", in, InstallUILevelBasic,
       {}, L"msiexec /i \"C:\\windows\\setup.msi\" /qn"},
      {L"msi", L"package=\"setup.msi\" cmdparameters_silent=\"/qn\" cmdparameters_basic=\"/qb\"", in,
       InstallUILevelBasic, {}, L"msiexec /i \"C:\\windows\\setup.msi\" /qb"},
      {L"msi", L"package=\"setup.msi\" cmdparameters=\"/qf\" cmdparameters_basic=\"/qb\"", in, InstallUILevelSilent,
       {}, L"msiexec /i \"C:\\windows\\setup.msi\" /qb"},
      {L"msi", L"package=\"D:\\pkgs\\a.msi\"", in, InstallUILevelFull, {}, L"msiexec /i \"D:\\pkgs\\a.msi\""},
      {L"msi", L"package=\"..\\a.msi\"", in, InstallUILevelFull, {}, L"msiexec /i \"C:\\a.msi\""},
      {L"msi", L"package=\"C0A7A11E-5EED-4D1B-9A3C-0000000000D1\"", in, InstallUILevelFull, {},
       L"msiexec /i \"C0A7A11E-5EED-4D1B-9A3C-0000000000D1\""},
      // A product code stands for the package, with no folder in front.
      {L"msi", L"package=\"{C0A7A11E-5EED-4D1B-9A3C-0000000000D1}\" uninstall_cmdparameters_silent=\"/qn\"", out,
       InstallUILevelSilent, {}, L"msiexec /x \"{C0A7A11E-5EED-4D1B-9A3C-0000000000D1}\" /qn"},
      {L"msi", L"package=\"setup.msi\" uninstall_package=\"E:\\old.msi\" cmdparameters=\"/qf\"", out,
       InstallUILevelFull, {}, L"msiexec /x \"E:\\old.msi\""},
      {L"msi", L"package=\"setup.msi\" uninstall_cmdparameters=\"/qf\" uninstall_cmdparameters_basic=\"/qb\"", out,
       InstallUILevelSilent, {}, L"msiexec /x \"C:\\windows\\setup.msi\" /qb"},
      // Additional arguments: "*" first, each after a blank of its own, control values replaced.
      {L"msi", L"package=\"setup.msi\" cmdparameters_silent=\"/qn\"", in, InstallUILevelSilent,
       {{L"*", L"REBOOT=R"}, {L"c", L"DIR=[dir]"}}, L"msiexec /i \"C:\\windows\\setup.msi\" /qn  REBOOT=R DIR=D:\\x"},
      {L"msi", L"package=\"setup.msi\"", in, InstallUILevelFull, {{L"c name", L"A=1"}},
       L"msiexec /i \"C:\\windows\\setup.msi\"  A=1"},
      // msp
      {L"msp", L"patch=\"fix.msp\"", in, InstallUILevelFull, {}, L"msiexec /p \"C:\\windows\\fix.msp\""},
      {L"msp", L"patch=\"fix.msp\" package=\"admin.msi\" cmdparameters_silent=\"/qn\"", in, InstallUILevelSilent, {},
       L"msiexec /p \"C:\\windows\\fix.msp\" /a \"C:\\windows\\admin.msi\" /qn"},
      {L"msp", L"patch=\"{C0A7A11E-5EED-4D1B-9A3C-0000000000E1}\" uninstall_package=\"" L"{C0A7A11E-5EED-4D1B-9A3C-0000000000D1}"
               L"\" uninstall_cmdparameters_silent=\"/qn\" cmdparameters_silent=\"/qb\"",
       out, InstallUILevelSilent, {},
       L"msiexec /uninstall \"{C0A7A11E-5EED-4D1B-9A3C-0000000000E1}\" /package "
       L"\"{C0A7A11E-5EED-4D1B-9A3C-0000000000D1}\" /qn"},
      {L"msp", L"patch=\"fix.msp\" uninstall_patch=\"old.msp\" package=\"admin.msi\"", out, InstallUILevelFull,
       {{L"*", L"/l*v x.log"}}, L"msiexec /uninstall \"C:\\windows\\old.msp\"  /l*v x.log"},
      // msu: the package is always a path
      {L"msu", L"package=\"kb.msu\" cmdparameters_silent=\"/quiet /norestart\"", in, InstallUILevelSilent, {},
       L"wusa.exe \"C:\\windows\\kb.msu\" /quiet /norestart"},
      {L"msu", L"package=\"{C0A7A11E-5EED-4D1B-9A3C-0000000000D1}\"", in, InstallUILevelFull, {},
       L"wusa.exe \"C:\\windows\\{C0A7A11E-5EED-4D1B-9A3C-0000000000D1}\""},
      // cmd: the command takes the place of the parameters
      {L"cmd", L"command=\"full.cmd\" command_silent=\"silent.cmd\"", in, InstallUILevelFull, {}, L"full.cmd"},
      {L"cmd", L"command=\"full.cmd\" command_silent=\"silent.cmd\"", in, InstallUILevelBasic, {}, L"silent.cmd"},
      {L"cmd", L"command=\"full.cmd\" uninstall_command=\"u.cmd\" uninstall_command_silent=\"us.cmd\"", out,
       InstallUILevelSilent, {}, L"us.cmd"},
      {L"cmd", L"command=\"%CORVANE_TYPES_TOOL% [dir]\"", in, InstallUILevelFull, {{L"*", L"/x"}},
       L"tool.exe D:\\x  /x"},
      {L"cmd", L"command=\"full.cmd\"", out, InstallUILevelFull, {}, L""},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    // Names the case in a failure message, as the rows share one loop and one expectation.
    const std::string what = WideToAnsi(std::wstring(c.type) + L" " + c.attributes) + " sequence " +
                             std::to_string(c.sequence) + " level " + std::to_string(c.level);
    SetEnvironmentVariableW(L"CORVANE_TYPES_TOOL", L"tool.exe");
    auto component = Process(c.type, c.attributes);
    // Set after the component is loaded: the sequence and the level are read when the line is
    // built, so one loaded component can serve several runs.
    SetRun(c.sequence, c.level);
    // Both maps are replaced as a whole for each row, so arguments from an earlier row cannot leak
    // into a later one.
    Session().component_args = c.args;
    Session().control_values = {{L"dir", L"D:\\x"}};
    // Two blanks before the additional arguments are expected: one separates them from the line,
    // and the first argument brings another. "/qn" with REBOOT=R thus gives "/qn  REBOOT=R".
    EXPECT_EQ(c.line, component->GetCommandLine()) << what;
  }
}

// A control value reaches the line exactly as given, brought in by the document's text or
// by /ComponentArgs; the arguments' own references are expanded once, before it.
TEST_F(ComponentTypesTest, ValuesAreNotExpandedAgain) {
  // Text that looks like references of several kinds. If the finished line were expanded once
  // more, some part of it would change and the comparison would fail.
  const std::wstring typed = L"C:\\Apps [x86] %TEMP% #APPPATH @[HKCU\\x]";
  SetEnvironmentVariableW(L"CORVANE_TYPES_TOOL", L"tool.exe");
  // The &quot; entities become plain quotes when the XML is read, so the value stands between
  // quotes in the command line.
  auto component = Process(L"msi", L"package=\"setup.msi\" cmdparameters=\"DIR=&quot;[dir]&quot;\"");
  SetRun(SequenceInstall, InstallUILevelFull);
  Session().control_values = {{L"dir", typed}};
  // The environment variable must be expanded before [dir] is replaced. In the other order, the
  // %TEMP% inside the value would be expanded too.
  Session().component_args = {{L"c", L"LOG=%CORVANE_TYPES_TOOL% ALSO=[dir]"}};
  EXPECT_EQ(L"msiexec /i \"C:\\windows\\setup.msi\" DIR=\"" + typed + L"\"  LOG=tool.exe ALSO=" + typed,
            component->GetCommandLine());
}

// One rule finds every type's program: msiexec, wusa.exe and a command's bare program
// name come from the system directory; a command that names a path is left to it.
TEST_F(ComponentTypesTest, ProgramPaths) {
  // The expected programs are built from the system directory of the running machine, so the cases
  // do not depend on where Windows is installed.
  const std::wstring system = GetSystemDirectoryPath() + L"\\";
  SetRun(SequenceInstall, InstallUILevelFull);
  const struct {
    const wchar_t* type;
    const wchar_t* attributes;
    std::wstring program;
  } cases[] = {
      {L"msi", L"package=\"a.msi\"", system + L"msiexec.exe"},
      {L"msp", L"patch=\"a.msp\"", system + L"msiexec.exe"},
      {L"msu", L"package=\"a.msu\"", system + L"wusa.exe"},
      {L"cmd", L"command=\"cmd /c exit 0\"", system + L"cmd.exe"},
      {L"cmd", L"command=\"&quot;C:\\Tools\\setup.exe&quot; /q\"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.attributes));
    // A bare name gets its .exe: "msiexec" is found as msiexec.exe and "cmd" as cmd.exe. For a
    // command that names a path the result is empty, which means that no program was chosen for
    // it.
    EXPECT_EQ(c.program, FindProgram(Process(c.type, c.attributes)->GetCommandLine()));
  }
}

// The types do not log alike: msi writes the package and the parameters, msu only the parameters,
// and msp nothing. The package is logged as the document has it, not as the absolute path used in
// the line.
TEST_F(ComponentTypesTest, CommandLineLogLines) {
  auto msi = Process(L"msi", L"package=\"setup.msi\" cmdparameters_silent=\"/qn\"");
  auto msp = Process(L"msp", L"patch=\"fix.msp\" cmdparameters_silent=\"/qn\"");
  auto msu = Process(L"msu", L"package=\"kb.msu\" cmdparameters_basic=\"/quiet\"");
  // Drops the lines from loading. Because this also restarts the singletons, SetRun has to be
  // called again after each TakeLog in this test.
  TakeLog();
  SetRun(SequenceInstall, InstallUILevelSilent);
  msi->GetCommandLine();
  EXPECT_EQ((std::vector<std::wstring>{L"-- Package: setup.msi", L"-- Additional command-line parameters: /qn"}),
            TakeLog());
  SetRun(SequenceInstall, InstallUILevelSilent);
  msp->GetCommandLine();
  EXPECT_TRUE(TakeLog().empty());
  SetRun(SequenceInstall, InstallUILevelSilent);
  // Only a basic variant is given, so the silent level uses it, and the log shows the parameters
  // that were really chosen.
  msu->GetCommandLine();
  EXPECT_EQ(std::vector<std::wstring>{L"-- Additional command-line parameters: /quiet"}, TakeLog());
}

TEST_F(ComponentTypesTest, UnsupportedSequences) {
  struct Case {
    const wchar_t* type;
    int sequence;
  } cases[] = {{L"msu", 1}, {L"msu", 2}, {L"msi", 2}, {L"msp", 3}, {L"cmd", 9}};
  for (const Case& c : cases) {
    // Put back before each load, since the previous case leaves an unsupported value behind and a
    // display name cannot be read under one.
    Session().sequence = SequenceInstall;
    // One set of attributes serves all the types: each reads its own, and the others are ignored.
    auto component = Process(c.type, L"package=\"kb.msu\" patch=\"p.msp\" command=\"x\"");
    Session().sequence = static_cast<InstallSequence>(c.sequence);
    EXPECT_EQ(L"Unsupported install sequence: " + std::to_wstring(c.sequence) + L".",
              ErrorOf([&] { component->GetCommandLine(); }))
        << WideToAnsi(c.type);
  }
  // In the run loop the component fails before any process: the result is 16777215.
  Session().sequence = SequenceInstall;
  auto msu = Process(L"msu", L"package=\"kb.msu\"");
  // An msu component cannot be uninstalled at all. It loads without complaint, and the refusal
  // comes only when the command line is built.
  Session().sequence = SequenceUninstall;
  EXPECT_EQ(16777215, Components{msu}.Exec(nullptr));
}

// Entries are read from left to right. A plain entry decides only when it matches, but one with
// "!" decides either way: in "3,!5", 3 matches at once, 5 is refused and 7 is accepted. "none"
// refuses and "all" accepts, in lower case only. Empty entries are passed over.
TEST(MatchReturnCodeTest, FirstDecidingEntryDecides) {
  struct Case {
    int32_t code;
    const wchar_t* list;
    bool match;
  } cases[] = {
      {3010, L"0,3010", true}, {3010, L"0, 3010", false}, {0, L"0, 3010", true}, {1, L"!1", false},
      {2, L"!1", true},        {5, L"3,!5", false},       {7, L"3,!5", true},    {3, L"3,!5", true},
      {0, L"none", false},     {0, L"all", true},         {-5, L"all", true},    {4, L"none,4", false},
      {4, L"4,none", true},    {4, L"5,,6", false},       {6, L",,6,", true},    {-1, L"4294967295", true},
      {-1, L"-1", false},      {255, L"0xff", false},     {4, L"", false},       {4, L"ALL", false},
      {4, L"!", true},
  };
  for (const Case& c : cases) {
    // Entries are compared as plain decimal text of the unsigned code. So -1 is matched by
    // 4294967295 and not by "-1", 0xff does not stand for 255, and the blank in "0, 3010" keeps
    // 3010 from matching.
    EXPECT_EQ(c.match, MatchReturnCode(c.code, c.list)) << c.code << " " << WideToAnsi(c.list);
  }
}

// With no lists, only 0 among these codes succeeds. With lists, a match in either one is a
// success: 3010 with success "0" and reboot "3010" passes and asks for a restart, while 0 under
// the same lists passes without one.
TEST_F(ComponentTypesTest, CmdExitCodesJudgedByTheReturnCodeLists) {
  struct Case {
    int exit_code;
    const wchar_t* lists;
    const wchar_t* error;  // empty: success; else the message up to the exit code in words
    const wchar_t* log;    // the judgement's log line, if any
    bool reboot;
  } cases[] = {
      {0, L"", L"", L"", false},
      {4, L"", L"Error executing 'c' (c name): ", L"", false},
      {3010, L"returncodes_success=\"0,3010\"", L"",
       L"Component 'c' (c name) return code 3010, defined as success in '0,3010'.", false},
      {3010, L"returncodes_success=\"0, 3010\"",
       L"Error executing component 'c' (c name), return code is not in '0, 3010': ", L"", false},
      {1, L"returncodes_success=\"!1\"", L"Error executing component 'c' (c name), return code is not in '!1': ", L"",
       false},
      {7, L"returncodes_success=\"3,!5\"", L"", L"Component 'c' (c name) return code 7, defined as success in '3,!5'.",
       false},
      {0, L"returncodes_success=\"none\"", L"Error executing component 'c' (c name), return code is not in 'none': ",
       L"", false},
      {-1, L"returncodes_success=\"all\"", L"",
       L"Component 'c' (c name) return code 4294967295, defined as success in 'all'.", false},
      {3010, L"returncodes_success=\"0\" returncodes_reboot=\"3010\"", L"",
       L"Component 'c' (c name) return code 3010, defined as reboot required in '3010'.", true},
      {0, L"returncodes_success=\"0\" returncodes_reboot=\"3010\"", L"",
       L"Component 'c' (c name) return code 0, defined as success in '0'.", false},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.exit_code) + " " + WideToAnsi(c.lists);
    auto component = Process(L"cmd", L"command=\"cmd /c exit " + std::to_wstring(c.exit_code) + L"\" " + c.lists);
    EXPECT_EQ(16777215, component->GetExitCode()) << what;  // no process yet
    EXPECT_FALSE(component->IsExecuting()) << what;
    // Drops the lines from loading, so that the log compared at the end holds only what Exec and
    // Wait write.
    TakeLog();
    component->Exec();
    std::wstring error;
    try {
      // Exec only starts the program; the exit code is judged in Wait, which throws when the code
      // counts as a failure.
      component->Wait(1000);
    } catch (const std::exception& e) {
      error = ErrorText(e);
    }
    // The table holds the message without its end, as the words for an exit code come from
    // ExitCodeText. An empty entry means that Wait must not throw at all.
    EXPECT_EQ(*c.error ? c.error + (L"exit code " + ExitCodeText(c.exit_code)) : L"", error) << what;
    // The code stays readable after a failure too, and it is signed here: the run that ends with
    // -1 is logged as 4294967295 but returned as -1.
    EXPECT_EQ(c.exit_code, component->GetExitCode()) << what;
    EXPECT_FALSE(component->IsExecuting()) << what;
    EXPECT_EQ(c.reboot, component->IsRebootRequired()) << what;
    std::vector<std::wstring> expected{L"Executing: cmd /c exit " + std::to_wstring(c.exit_code),
                                       L"-- Program: " + GetSystemDirectoryPath() + L"\\cmd.exe"};
    // A judgement is logged only when a list made the code a success. A failure speaks through the
    // exception alone and leaves no line here.
    if (*c.log) expected.push_back(c.log);
    EXPECT_EQ(expected, TakeLog()) << what;
  }
}

// msi, msp and msu: 0, 3010 (a restart is needed) and 1641 (the installer began the
// restart, and says the restart is under way) succeed; any other code fails. cmd keeps
// its lists: 1641 is a failure unless a list says otherwise, and never a restart under way.
TEST_F(ComponentTypesTest, WindowsInstallerCodesAndRestartsUnderWay) {
  // |restart| is what IsRebootRequired() must say and |under_way| what IsRestartUnderWay() must
  // say. Only 1641 sets both; 3010 asks for a restart that has not begun.
  const struct {
    int code;
    bool succeeds, restart, under_way;
  } cases[] = {
      {0, true, false, false}, {3010, true, true, false}, {1641, true, true, true}, {1603, false, false, false}};
  // Each entry builds one type through EndingWith, which replaces only the command line. The
  // judgement of the exit code is therefore the type's own, although cmd is the program that runs.
  const std::vector<shared_any<ProcessComponent> (*)(int)> types = {
      [](int code) -> shared_any<ProcessComponent> { return std::make_shared<EndingWith<MsiComponent>>(code); },
      [](int code) -> shared_any<ProcessComponent> { return std::make_shared<EndingWith<MspComponent>>(code); },
      [](int code) -> shared_any<ProcessComponent> { return std::make_shared<EndingWith<MsuComponent>>(code); }};
  SetRun(SequenceInstall, InstallUILevelSilent);
  for (const auto& make : types) {
    for (const auto& c : cases) {
      auto component = make(c.code);
      SCOPED_TRACE(testing::Message() << component->type << " " << c.code);
      component->Exec();
      // ErrorOf gives "<no exception>" when nothing was thrown, so this compares whether Wait
      // succeeded with what the case expects.
      EXPECT_EQ(c.succeeds, ErrorOf([&] { component->Wait(1000); }) == L"<no exception>");
      EXPECT_EQ(c.restart, component->IsRebootRequired());
      EXPECT_EQ(c.under_way, component->IsRestartUnderWay());
    }
  }
  // Without lists, 1641 is just another failure for cmd. Named in the reboot list, it succeeds and
  // asks for a restart, yet still does not count as one under way.
  for (const wchar_t* lists : {L"", L"returncodes_reboot=\"1641\""}) {
    auto cmd = Process(L"cmd", L"command=\"cmd /c exit 1641\" " + std::wstring(lists));
    cmd->Exec();
    EXPECT_EQ(*lists == L'\0', ErrorOf([&] { cmd->Wait(1000); }) != L"<no exception>") << WideToAnsi(lists);
    EXPECT_EQ(*lists != L'\0', cmd->IsRebootRequired());
    EXPECT_FALSE(cmd->IsRestartUnderWay());
  }
}

// The attribute wins over a clean exit code of 0. The msi component has neither the attribute nor
// a finished run, so it asks for nothing.
TEST_F(ComponentTypesTest, MustRebootWhateverTheExitCode) {
  auto cmd = Process(L"cmd", L"command=\"cmd /c exit 0\" mustreboot=\"true\"");
  cmd->Exec();
  cmd->Wait(1000);
  EXPECT_TRUE(cmd->IsRebootRequired());
  auto msi = Process(L"msi", L"package=\"setup.msi\"");
  EXPECT_FALSE(msi->IsRebootRequired());
}

TEST_F(ComponentTypesTest, MsiInstallsAndRemovesAPackage) {
  // The same check is used before, between and after the runs, so the product's state is read from
  // Windows Installer and not concluded from exit codes.
  const std::wstring check = L"<installedcheck type=\"check_product\" id_type=\"productcode\" id=\"" + kProductCode +
                             L"\" comparison=\"exists\"/>";
  auto component = LoadComponent(L"<component type=\"msi\" id=\"msi\" package=\"" + kPackage +
                                 L"\" cmdparameters_silent=\"/qn\" uninstall_package=\"" + kProductCode +
                                 L"\" uninstall_cmdparameters_silent=\"/qn\" supports_uninstall=\"true\">" + check +
                                 L"</component>");
  // Fatal, because with the product already present neither the install nor the check after it
  // would prove anything.
  ASSERT_FALSE(component->IsInstalled()) << "the product is left from an earlier run";
  SetRun(SequenceInstall, InstallUILevelSilent);
  Components list{component};
  EXPECT_EQ(0, list.Exec(nullptr));
  EXPECT_EQ(0, component->GetExitCode());
  EXPECT_FALSE(component->IsRebootRequired());
  // The answer changes from false to true on the same object, so the checks are evaluated on each
  // call and not remembered from the first.
  EXPECT_TRUE(component->IsInstalled());

  Session().sequence = SequenceUninstall;
  // Kept in a variable so that the cleaning up on the next line can run before the result is
  // judged and does not alter it.
  int32_t removed = list.Exec(nullptr);
  if (component->IsInstalled()) RunAndWait(L"msiexec /x " + kProductCode + L" /qn");  // leave the prefix clean
  EXPECT_EQ(0, removed);
  EXPECT_FALSE(component->IsInstalled());
  std::vector<std::wstring> log = TakeLog();
  // The uninstall goes by the product code, in quotes and with no folder in front, so it does not
  // need the package file.
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), L"Executing: msiexec /x \"" + kProductCode + L"\" /qn"))
      << Lines(log);
}

// Only a real logging switch in the line keeps the component from adding its own. In the second
// case, "/l" inside quotes and "-l" at the end of a word do not count. The others do: any letter
// case, "-" as well as "/", and a tab in front.
TEST_F(ComponentTypesTest, InstallerLogAddedUnlessTheLineNamesOne) {
  // The package does not exist, so msiexec fails and installs nothing. The test is about the
  // command line, not the outcome.
  const std::wstring missing = GetTemporaryDirectory() + L"corvane-components-missing.msi";
  const std::wstring log = GetTemporaryDirectory() + L"corvane-components-log.log";
  struct Case {
    const wchar_t* parameters;
    bool added;
  } cases[] = {
      {L"/qn", true},
      {L"/qn PROPERTY=&quot;a /l b&quot; OTHER=x-l", true},
      {L"/qn /l*v x.log", false},
      {L"/L*V x.log /qn", false},
      {L"/qn -log x.log", false},
      {L"/qn\t/lv x.log", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.parameters));
    auto component = Process(L"msi", L"package=\"" + missing + L"\" cmdparameters_silent=\"" + c.parameters + L"\"");
    // Set from outside before the run. Exec either uses the path or clears the field, so that
    // afterwards it names a log only if the component asked for one.
    component->installer_log = log;
    TakeLog();
    SetRun(SequenceInstall, InstallUILevelSilent);
    component->Exec();
    // The failure expected from the missing package is swallowed here; thrown further, it would
    // end the test at the first case.
    ErrorOf([&] { component->Wait(1000); });
    const std::vector<std::wstring> lines = TakeLog();
    // The last lines: the installer log (when added), "Executing: <line>", "-- Program: msiexec's path".
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(L"-- Program: " + GetSystemDirectoryPath() + L"\\msiexec.exe", lines.back());
    const std::wstring executing = lines[lines.size() - 2];
    EXPECT_EQ(c.added, EndsWith(executing, L" /l*v \"" + log + L"\"")) << Lines(lines);
    // Empty when the line names a log of its own, so that nobody looks for the installer's log in
    // a file that was not asked for.
    EXPECT_EQ(c.added ? log : L"", component->installer_log);
    // Checked both ways: without an added log the third line from the end must be something else,
    // here the line with the parameters.
    EXPECT_EQ(c.added, lines[lines.size() - 3] == L"-- Windows Installer log: " + log);
  }
  DeleteFileW(log.c_str());
}

TEST_F(ComponentTypesTest, MissingPatchOrUpdateFailsWithTheProgramsExitCode) {
  const std::wstring missing = GetTemporaryDirectory() + L"corvane-components-missing";
  SetRun(SequenceInstall, InstallUILevelSilent);
  for (const std::wstring type : {L"msp", L"msu"}) {
    // Both attributes are given so that one text serves both types. For msp the package goes into
    // the line as well, after /a, which does not matter as the patch is missing too.
    auto component = Process(type, L"patch=\"" + missing + L".msp\" package=\"" + missing +
                                       L".msu\" cmdparameters_silent=\"/quiet /norestart\"");
    component->Exec();
    const std::wstring message = ErrorOf([&] { component->Wait(1000); });
    // The exact code is up to msiexec or wusa and is not fixed here. It must only be none of the
    // codes that would pass as a success.
    const int32_t code = component->GetExitCode();
    EXPECT_NE(0, code) << WideToAnsi(type);
    EXPECT_NE(3010, code) << WideToAnsi(type);
    EXPECT_EQ(L"Error executing 'c' (c name): exit code " + ExitCodeText(code), message) << WideToAnsi(type);
  }
}

TEST_F(ComponentTypesTest, OpenFileOpensThroughTheShell) {
  const std::wstring folder = GetTemporaryDirectory() + L"corvane-components-open";
  // Removes what an earlier run left. An old marker file would make the wait below succeed without
  // the script having run.
  RemoveFolder(folder);
  CreateDirectories(folder);
  const std::wstring marker = folder + L"\\marker.txt";
  // Running the script leaves a file behind, which is the only sign that the shell really opened
  // it.
  const std::string script = "@echo opened> \"" + WideToAnsi(marker) + "\"\r\n";
  WriteWholeFile(folder + L"\\open.cmd", ByteBuffer(script.begin(), script.end()));

  auto component =
      LoadComponent<OpenFileComponent>(L"<component type=\"openfile\" id=\"o\" file=\"[folder]\\open.cmd\"/>");
  TakeLog();
  // Set after the load and after TakeLog, which restarts the singletons. The [folder] reference is
  // thus resolved when the file is opened, not when the component is loaded.
  Session().control_values = {{L"folder", folder}};
  Session().sequence = SequenceUninstall;  // the same file in either sequence
  Components list{component};
  // Success means that the shell accepted the file, not that the script has finished. For the same
  // reason the component does not count as executing afterwards.
  EXPECT_EQ(0, list.Exec(nullptr));
  EXPECT_EQ(0, component->GetExitCode());
  EXPECT_FALSE(component->IsExecuting());
  // The script runs on its own, so its marker is waited for, up to 100 times 100 ms, about ten
  // seconds. The loop ends as soon as the file is there.
  for (int i = 0; i < 100 && !FileExists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(FileExists(marker));
  std::vector<std::wstring> log = TakeLog();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), L"Opening: " + folder + L"\\open.cmd")) << Lines(log);

  // A missing file: the shell's code is the exit code, and the run's result.
  auto missing = LoadComponent<OpenFileComponent>(L"<component type=\"openfile\" id=\"m\" file=\"" + folder +
                                                  L"\\missing.txt\"/>");
  // The failure comes from Exec itself, since the shell answers at once. There is no process to
  // wait for.
  EXPECT_THROW(missing->Exec(), std::exception);
  const int32_t code = missing->GetExitCode();
  EXPECT_GT(code, 0);
  // The shell reports failures as values up to 32, and larger ones mean success. The range is
  // checked, not one value.
  EXPECT_LE(code, 32);
  // In the run loop the shell's code is the result, not the 16777215 of a component that failed
  // before it had any code.
  EXPECT_EQ(code, Components{missing}.Exec(nullptr));
  // Comes after the missing-file case, whose path lies in the same folder. It may take several
  // attempts, as the shell's cmd.exe can still be ending.
  RemoveFolder(folder);
}

TEST_F(ComponentTypesTest, FactoryChoosesTheClassByExactType) {
  struct Case {
    const wchar_t* type;
    ComponentType number;
  } cases[] = {{L"cmd", ComponentTypeCmd},
               {L"msi", ComponentTypeMsi},
               {L"msu", ComponentTypeMsu},
               {L"msp", ComponentTypeMsp},
               {L"openfile", ComponentTypeOpenFile}};
  for (const Case& c : cases) EXPECT_EQ(c.number, CreateComponent(c.type)->type) << WideToAnsi(c.type);
  // Each of these is close to a real type but for letter case, a blank at the end or being empty.
  // None is trimmed or folded to fit.
  for (const wchar_t* type : {L"MSI", L"", L"openFile", L"msi "}) {
    // The message repeats the type exactly as it was given, so a blank at its end is kept.
    EXPECT_EQ(std::wstring(L"Unsupported component type: ") + type, ErrorOf([&] { CreateComponent(type); }));
  }
}
