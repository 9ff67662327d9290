// Outcomes of executed components: continue or abort after a failure for every UI level
// and combination of allow_continue_on_error and default_continue_on_error, completion
// messages per sequence, download failures, errors escaping the install action, the
// continue question built from the document's text without printf, the run's code over
// several configurations, the bound on chained restarts and the complete command's
// arguments.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/execution.h"
#include "app/installer_ui.h"
#include "app/launcher.h"
#include "app/run_configurations.h"
#include "app/run_result.h"
#include "config/component_test_support.h"
#include "config/config_file.h"
#include "config/download_dialog.h"
#include "config/msi_component.h"
#include "driver_test_support.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "recording_ui.h"
#include "session/session.h"
#include "session/singletons.h"
#include "test_support.h"

namespace {

bool Has(const std::vector<std::wstring>& lines, const std::wstring& line) {
  for (const std::wstring& l : lines) {
    if (l == line) return true;
  }
  return false;
}

}  // namespace

TEST_F(DriverTest, ContinueOrAbortAfterAFailure) {
  struct Case {
    InstallUILevel level;
    bool allow;
    bool by_default;
    const wchar_t* question;  // the component's failed_exec_command_continue
    std::vector<int> answers;
    std::wstring box;  // empty: no box
    bool goes_on;
  };
  std::vector<Case> cases;
  // Every level and combination, the box answered with its default (the silent answer).
  for (InstallUILevel level : {InstallUILevelFull, InstallUILevelBasic, InstallUILevelSilent}) {
    for (bool allow : {false, true}) {
      for (bool by_default : {false, true}) {
        std::wstring box = allow ? std::wstring(L"Box exclamation YesNo 'Go on after f name?' default ") +
                                       (by_default ? L"Yes -> Yes" : L"No -> No")
                                 : L"Box exclamation OK 'Go on after f name?' default 0 -> 0";
        cases.push_back({level, allow, by_default, L"Go on after %s?", {}, box, allow && by_default});
      }
    }
  }
  // The user's own answers at the full level.
  cases.push_back(
      {InstallUILevelFull, true, false, L"Go on?", {IDYES}, L"Box exclamation YesNo 'Go on?' default No -> Yes", true});
  cases.push_back(
      {InstallUILevelFull, true, true, L"Go on?", {IDNO}, L"Box exclamation YesNo 'Go on?' default Yes -> No", false});
  // No question on either level: no box, the default decides.
  for (InstallUILevel level : {InstallUILevelFull, InstallUILevelSilent}) {
    cases.push_back({level, true, false, L"", {}, L"", false});
    cases.push_back({level, true, true, L"", {}, L"", true});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " allow " << c.allow << " default " << c.by_default
                                    << " question '" << WideToAnsi(c.question) << "'");
    SetLevel(c.level);
    RecordingUI ui;
    ui.user = [](RecordingUI& u) {
      u.PressInstall();
      if (!u.closed) u.Cancel();
    };
    ui.answers.assign(c.answers.begin(), c.answers.end());
    const std::wstring flags = std::wstring(L"allow_continue_on_error=\"") + (c.allow ? L"true" : L"false") +
                               L"\" default_continue_on_error=\"" + (c.by_default ? L"true" : L"false") +
                               L"\" failed_exec_command_continue=\"" + c.question + L"\"";
    ui.driver.Run(kLcidUser, LoadInstall(Config(L"auto_close_on_error=\"true\"", Cmd(L"f", 7, flags) + Cmd(L"n", 0))),
                  false);
    const std::vector<std::wstring> boxes = ui.Events({L"Box"});
    EXPECT_EQ(c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.box}, boxes);
    EXPECT_EQ(7, ui.driver.GetReturnCode());  // the first failure's code, whether or not the run went on
    const std::vector<std::wstring> log = TakeLog();
    bool failed_line = false;
    for (const std::wstring& line : log)
      failed_line = failed_line || StartsWith(line, L"--- Component 'f' (f name) FAILED: ");
    EXPECT_TRUE(failed_line);
    EXPECT_EQ(c.goes_on, Has(log, L"--- Component 'f' (f name): FAILED, CONTINUE"));
    EXPECT_EQ(!c.goes_on, Has(log, L"--- Component 'f' (f name): FAILED, ABORTING"));
    EXPECT_EQ(c.goes_on, Has(log, L"*** Component 'n' (n name): SUCCESS")) << Lines(log);
  }
}

TEST_F(DriverTest, TheConfigurationsQuestionStandsInForAnEmptyOne) {
  RecordingUI ui;
  ui.answers = {IDYES};
  ui.user = [](RecordingUI& u) { u.PressInstall(); };
  ui.driver.Run(
      kLcidUser,
      LoadInstall(
          Config(L"failed_exec_command_continue=\"%s failed. Continue?\" auto_close_on_error=\"true\"", Cmd(L"f", 2))),
      false);
  EXPECT_EQ(std::vector<std::wstring>{L"Box exclamation YesNo 'f name failed. Continue?' default No -> Yes"},
            ui.Events({L"Box"}));
  const std::vector<std::wstring> log = TakeLog();
  EXPECT_TRUE(ContainsInOrder(log, {L"--- Component 'f' (f name): FAILED, CONTINUE"}));
}

TEST(FormatContinueQuestion, OnlyTheFirstPercentSTakesTheName) {
  const struct {
    const wchar_t* format;
    const wchar_t* expected;
  } cases[] = {
      {L"Install of %s failed. Continue?", L"Install of Runtime failed. Continue?"},
      {L"%s and %s", L"Runtime and %s"},
      {L"100%% sure? %s", L"100% sure? Runtime"},
      // Conversions that would read or write beyond the one argument stay as text.
      {L"%n%d%x %ls %s", L"%n%d%x %ls Runtime"},
      {L"trailing %", L"trailing %"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FormatContinueQuestion(c.format, L"Runtime")) << WideToAnsi(c.format);
  }
}

TEST_F(DriverTest, CompletionMessagePerSequence) {
  const std::wstring component = Cmd(L"a", 0,
                                     L"supports_uninstall=\"true\" installcompletemessage=\"in %CORVANE_DRIVER_WHO%\" "
                                     L"uninstallcompletemessage=\"out %CORVANE_DRIVER_WHO%\"");
  SetEnvironmentVariableW(L"CORVANE_DRIVER_WHO", L"done");
  for (InstallSequence sequence : {SequenceInstall, SequenceUninstall}) {
    SCOPED_TRACE(sequence);
    Session().sequence = sequence;
    if (sequence == SequenceUninstall) MarkInstalled(L"a");
    SetLevel(InstallUILevelSilent);
    RecordingUI ui;
    ui.driver.Run(kLcidUser, LoadInstall(Config(L"", component)), false);
    EXPECT_EQ(std::vector<std::wstring>{std::wstring(L"Box info OK '") +
                                        (sequence == SequenceInstall ? L"in done" : L"out done") + L"' default 0 -> 0"},
              ui.Events({L"Box"}));
  }
  SetEnvironmentVariableW(L"CORVANE_DRIVER_WHO", nullptr);
}

// A UI whose download dialog reports that the files did not arrive.
class NoDownloadUI : public RecordingUI {
 public:
  DownloadOutcome RunDownloadConfiguration(const shared_any<DownloadDialog>&) override {
    events.push_back(L"Download");
    return DownloadFailed;
  }
};

TEST_F(DriverTest, DownloadFailures) {
  const std::wstring component =
      L"<component type=\"cmd\" id=\"d\" display_name=\"d name\" command=\"cmd /c exit 0\" "
      L"failed_exec_command_continue=\"\"><downloaddialog dialog_caption=\"c\">"
      // A download is always needed (alwaysdownload); the windows below never fetch it.
      L"<download componentname=\"f\" sourceurl=\"http://127.0.0.1:9/f.bin\" destinationpath=\"#TEMPPATH\"/>"
      L"</downloaddialog></component>";
  SetLevel(InstallUILevelSilent);
  {
    // A window that cannot fetch anything, with no std::exception: the run fails as a whole.
    RecordingUI ui;
    ui.driver.Run(kLcidUser, LoadInstall(Config(L"", component)), false);
    EXPECT_EQ(-1, ui.driver.GetReturnCode());
    EXPECT_EQ(std::vector<std::wstring>{L"Box error OK 'Failed to install one or more components' default 0 -> 0"},
              ui.Events({L"Box"}));
    EXPECT_TRUE(ContainsInOrder(TakeLog(), {L"*** Failed to install one or more components"}));
  }
  SetLevel(InstallUILevelSilent);
  {
    // A download that did not give its files is that component's failure.
    NoDownloadUI ui;
    ui.driver.Run(kLcidUser, LoadInstall(Config(L"", component)), false);
    EXPECT_NE(0, ui.driver.GetReturnCode());
    EXPECT_EQ(std::vector<std::wstring>{L"Download"}, ui.Events({L"Download", L"Box"}));
    EXPECT_TRUE(ContainsInOrder(TakeLog(), {L"*** Component 'd' (d name): ERROR ON DOWNLOAD",
                                            L"--- Component 'd' (d name) FAILED: Error downloading 'd' (d name)",
                                            L"--- Component 'd' (d name): FAILED, ABORTING"}));
  }
  SetLevel(InstallUILevelSilent);
  {
    // A file with nothing to fetch it from asks nothing of the window: the component runs.
    NoDownloadUI ui;
    ui.driver.Run(kLcidUser,
                  LoadInstall(Config(L"", ReplaceAll(component, L"sourceurl=\"http://127.0.0.1:9/f.bin\"",
                                                     L"sourcepath=\"C:\\nowhere\\f.bin\""))),
                  false);
    EXPECT_EQ(0, ui.driver.GetReturnCode());
    EXPECT_TRUE(ui.Events({L"Download", L"Box"}).empty());
    EXPECT_TRUE(ContainsInOrder(
        TakeLog(), {L"*** Component 'd': SKIPPING DOWNLOAD/COPY", L"*** Component 'd' (d name): SUCCESS"}));
  }
}

TEST_F(DriverTest, AnErrorAfterTheLoopIsReportedAndRecorded) {
  SetLevel(InstallUILevelFull);
  RecordingUI ui;
  ui.user = [](RecordingUI& u) { u.PressInstall(); };
  ui.driver.Run(kLcidUser,
                LoadInstall(Config(L"complete_command=\"corvane-no-such-program.exe\" installation_completed=\"\"",
                                   Cmd(L"a", 0))),
                false);
  EXPECT_EQ(-1, ui.driver.GetReturnCode());
  const std::vector<std::wstring> boxes = ui.Events({L"Box"});
  ASSERT_EQ(1u, boxes.size());
  EXPECT_TRUE(StartsWith(boxes[0], L"Box error OK '")) << WideToAnsi(boxes[0]);
  bool logged = false;
  for (const std::wstring& line : TakeLog()) {
    logged = logged || StartsWith(line, L"*** Failed to install one or more components: ");
  }
  EXPECT_TRUE(logged);
}

// Several configurations of one unattended run, each ending one way: the run's code is
// the first failure's, whichever configuration had it; a restart ends the run there.
TEST_F(DriverTest, SeveralConfigurationsEndWithTheFirstFailure) {
  enum Outcome { kSuccess, kAborted, kContinued, kRestart };
  struct Case {
    std::vector<Outcome> outcomes;
    int32_t code;
    size_t configurations_run;
  };
  const Case cases[] = {
      {{kSuccess, kSuccess}, 0, 2},   {{kAborted, kSuccess}, 3, 2},           {{kSuccess, kAborted}, 3, 2},
      {{kContinued, kSuccess}, 4, 2}, {{kAborted, kContinued}, 3, 2},         {{kContinued, kAborted, kSuccess}, 4, 3},
      {{kRestart, kAborted}, 0, 1},   {{kAborted, kRestart, kSuccess}, 3, 2},
  };
  const std::wstring continued = L"allow_continue_on_error=\"true\" default_continue_on_error=\"true\"";
  for (const Case& c : cases) {
    std::vector<shared_any<Configuration>> selected;
    std::vector<std::wstring> own_results;
    for (size_t i = 0; i < c.outcomes.size(); ++i) {
      const std::wstring n = std::to_wstring(i + 1);
      std::wstring components;
      int32_t own = 0;
      switch (c.outcomes[i]) {
        case kSuccess:
          components = Cmd(L"s" + n, 0);
          break;
        case kAborted:
          components = Cmd(L"a" + n, 3) + Cmd(L"after" + n, 0);
          own = 3;
          break;
        case kContinued:
          components = Cmd(L"c" + n, 4, continued) + Cmd(L"after" + n, 0);
          own = 4;
          break;
        case kRestart:
          components = Cmd(L"r" + n, 3010, L"returncodes_reboot=\"3010\"");
          break;
      }
      selected.push_back(LoadInstall(Config(L"dialog_caption=\"C" + n + L"\"", components)));
      if (i < c.configurations_run) {
        own_results.push_back(L"--- Configuration 'C" + n + L"' finished, return code=" + std::to_wstring(own));
      }
    }
    std::string trace;
    for (Outcome outcome : c.outcomes) trace += std::to_string(outcome) + " ";
    SCOPED_TRACE(trace);
    SetLevel(InstallUILevelSilent);
    RecordingUI ui;
    size_t ran = 0;
    Configurations root;
    RunConfigurations(root, selected, [&](const shared_any<InstallConfiguration>& configuration) {
      ++ran;
      return ui.driver.Run(kLcidUser, configuration, configuration != selected.back());
    });
    EXPECT_EQ(c.configurations_run, ran);
    EXPECT_EQ(c.code, ui.driver.GetReturnCode());
    EXPECT_TRUE(ContainsInOrder(TakeLog(), own_results));
    InstallerLauncher().RemoveRunEntry();
  }
}

// A component that asks for a restart again right after the restarts it caused: up to
// three in a row restart the machine (an update that needs two still works), a fourth
// request fails the component instead.
TEST_F(DriverTest, ChainedRestartsAreBounded) {
  const std::wstring key = RebootChainKey(L"r");
  struct Case {
    const wchar_t* chain_key;  // the component the run's restart chain names
    unsigned chain_count;
    bool restarts;
  };
  const Case cases[] = {
      {L"", 0, true},
      {key.c_str(), 1, true},
      {key.c_str(), 2, true},
      {key.c_str(), 3, false},
      // Another component's restarts are no reason to refuse this one's.
      {L"0badc0de", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << WideToAnsi(c.chain_key) << " " << c.chain_count);
    SetLevel(InstallUILevelSilent);
    RecordingUI ui;
    ui.driver.command_line.reboot = c.chain_count != 0;
    ui.driver.command_line.reboot_chain_key = c.chain_key;
    ui.driver.command_line.reboot_chain_count = c.chain_count;
    const bool go_on = ui.driver.Run(
        kLcidUser, LoadInstall(Config(L"", Cmd(L"r", 3010, L"returncodes_reboot=\"3010\"") + Cmd(L"n", 0))), false);
    const std::vector<std::wstring> log = TakeLog();
    EXPECT_EQ(c.restarts, !ui.Events({L"Restart"}).empty());
    EXPECT_EQ(c.restarts, RunEntryExists());
    if (c.restarts) {
      const unsigned next = c.chain_key == key ? c.chain_count + 1 : 1;
      const std::wstring entry =
          GetRegistryString(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, InstallerLauncher::RunEntryName());
      EXPECT_NE(std::wstring::npos, entry.find(L" /Reboot " + RebootChainArgument(next, key) + L" \"/RebootResume:"))
          << WideToAnsi(entry);
      EXPECT_EQ(0, ui.driver.GetReturnCode());
    } else {
      // The component fails like any other, with no exit code of its own (3010 would read
      // as success), and the log says why.
      EXPECT_TRUE(go_on);
      EXPECT_EQ(-1, ui.driver.GetReturnCode());
      const std::wstring why =
          L"Component 'r' (r name) requests a reboot again after causing the last 3 reboots in a row; not rebooting";
      EXPECT_TRUE(ContainsInOrder(
          log, {L"--- Component 'r' (r name): REQUESTS REBOOT", L"*** Component 'r' (r name): ERROR - " + why,
                L"--- Component 'r' (r name) FAILED: " + why, L"--- Component 'r' (r name): FAILED, ABORTING"}));
    }
    InstallerLauncher().RemoveRunEntry();
  }
}

// The restart may end the process before it ends by itself (Wine ends every process of
// the prefix): the result file is whole before the restart is asked for.
TEST_F(DriverTest, TheResultFileIsWrittenBeforeARestart) {
  struct RestartingUI : RecordingUI {
    bool written_first = false;
    void RequestRestart() override {
      written_first = driver.run_result && FileExists(driver.run_result->path);
      RecordingUI::RequestRestart();
    }
  };
  SetLevel(InstallUILevelSilent);
  RunResult result;
  result.path = GetTemporaryDirectory() + L"corvane-driver-result.json";
  DeleteFileW(result.path.c_str());
  RestartingUI ui;
  ui.driver.run_result = &result;
  ui.driver.Run(kLcidUser,
                LoadInstall(Config(L"dialog_caption=\"Restarting\"",
                                   Cmd(L"r", 3010, L"returncodes_reboot=\"3010\"") + Cmd(L"n", 0))),
                false);
  EXPECT_TRUE(ui.written_first);
  const ByteBuffer bytes = ReadWholeFile(result.path);
  DeleteFileW(result.path.c_str());
  const std::string json(bytes.begin(), bytes.end());
  for (const char* part :
       {"\"restart_required\":true,\"restart_initiated\":true", "\"caption\":\"Restarting\",\"result\":0,",
        "\"id\":\"r\",\"display_name\":\"r name\",\"action\":\"install\",\"outcome\":\"restart\",\"exit_code\":3010",
        "\"id\":\"n\",\"display_name\":\"n name\",\"action\":\"install\",\"outcome\":null"}) {
    EXPECT_NE(std::string::npos, json.find(part)) << part << "\n" << json;
  }
}

namespace {

// The arguments of a Run entry after its /Reboot, parsed as the continuation parses them.
InstallerCommandLineInfo ContinuationOf(const std::wstring& entry) {
  std::vector<std::wstring> arguments = SplitCommandLine(entry);
  const auto reboot = std::find(arguments.begin(), arguments.end(), L"/Reboot");
  EXPECT_NE(arguments.end(), reboot) << WideToAnsi(entry);
  InstallerCommandLineInfo parsed;
  parsed.Parse(std::vector<std::wstring>(reboot, arguments.end()));
  return parsed;
}

// Runs the configurations as RunConfigurations does; the number of those Run was asked for.
size_t RunAll(RecordingUI& ui, const std::vector<shared_any<Configuration>>& selected) {
  size_t ran = 0;
  RunConfigurations(Configurations(), selected, [&](const shared_any<InstallConfiguration>& configuration) {
    ++ran;
    return ui.driver.Run(kLcidUser, configuration, configuration != selected.back());
  });
  return ran;
}

}  // namespace

// A restart in the middle of the second of three configurations: the Run entry carries
// where the run was (that configuration, its sequence, the components not to run again:
// those before the restarting one and those left unchecked after it), the language, the
// folder and the control values, quoted so that they read back exactly. The continuation
// skips the first configuration, runs the rest of the second and then the third.
TEST_F(DriverTest, AContinuationGoesOnWhereTheRestartInterruptedTheRun) {
  const std::wstring optional = L"required_install=\"false\" selected_install=\"false\"";
  const auto documents = [&] {
    return std::vector<shared_any<Configuration>>{
        LoadInstall(Config(L"", Cmd(L"first", 0))),
        LoadInstall(Config(L"", Cmd(L"b", 0) + Cmd(L"skipped", 0, optional) +
                                    Cmd(L"r", 3010, L"returncodes_reboot=\"3010\"") + Cmd(L"c", 0) +
                                    Cmd(L"unchecked", 0, optional))),
        LoadInstall(Config(L"", Cmd(L"third", 0)))};
  };
  SetLevel(InstallUILevelSilent);
  Session().language_id = 1031;
  Session().language = L"Deutsch \"CH\"";
  const std::map<std::wstring, std::wstring> values = {{L"dir", L"C:\\My \"Apps\"\\"}, {L"name", L"two words"}};
  Session().control_values = values;
  RecordingUI before;
  EXPECT_EQ(2u, RunAll(before, documents()));
  ASSERT_TRUE(RunEntryExists());
  const std::wstring entry =
      GetRegistryString(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, InstallerLauncher::RunEntryName());
  const InstallerCommandLineInfo continuation = ContinuationOf(entry);
  EXPECT_TRUE(continuation.reboot);
  EXPECT_EQ(2u, continuation.resume_configuration);
  EXPECT_EQ(SequenceInstall, continuation.resume_sequence);
  EXPECT_EQ(RebootChainKey(L"b") + L"," + RebootChainKey(L"skipped") + L"," + RebootChainKey(L"unchecked"),
            continuation.resume_components);
  EXPECT_EQ(1031, continuation.language_id);
  EXPECT_EQ(L"Deutsch \"CH\"", continuation.language);
  EXPECT_EQ(GetCurrentDirectoryPath(), continuation.directory);
  EXPECT_EQ(values, continuation.control_args);
  TakeLog();

  // The restart installed r; nothing else of the second configuration is installed.
  MarkInstalled(L"r");
  SetLevel(InstallUILevelSilent);
  RecordingUI after;
  after.driver.command_line = continuation;
  EXPECT_EQ(3u, RunAll(after, documents()));
  EXPECT_FALSE(RunEntryExists());
  EXPECT_EQ(0, after.driver.GetReturnCode());
  std::vector<std::wstring> ran;
  for (const std::wstring& line : TakeLog()) {
    if (StartsWith(line, L"--- Configuration 1 ") || EndsWith(line, L"): SUCCESS")) ran.push_back(line);
  }
  EXPECT_EQ(Lines({L"--- Configuration 1 finished before the restart, skipping", L"*** Component 'c' (c name): SUCCESS",
                   L"*** Component 'third' (third name): SUCCESS"}),
            Lines(ran));
}

// A configuration that was uninstalling when the restart came goes on uninstalling,
// whatever the run's own sequence; the next one starts from the run's sequence again.
TEST_F(DriverTest, AnUninstallContinuesAsAnUninstall) {
  const std::wstring uninstallable = L"supports_uninstall=\"true\"";
  MarkInstalled(L"a");
  MarkInstalled(L"b");
  SetLevel(InstallUILevelSilent);
  RecordingUI ui;
  ui.driver.command_line.reboot = true;
  ui.driver.command_line.resume_configuration = 1;
  ui.driver.command_line.resume_sequence = SequenceUninstall;
  EXPECT_EQ(2u, RunAll(ui, {LoadInstall(Config(L"", Cmd(L"a", 0, uninstallable) + Cmd(L"b", 0, uninstallable))),
                            LoadInstall(Config(L"", Cmd(L"x", 0)))}));
  EXPECT_EQ(SequenceInstall, Session().sequence);
  std::vector<std::wstring> steps;
  for (const std::wstring& line : TakeLog()) {
    if (StartsWith(line, L"Silent mode: ") || EndsWith(line, L"): SUCCESS")) steps.push_back(line);
  }
  EXPECT_EQ(Lines({L"Silent mode: automatically starting uninstall", L"*** Component 'b' (b name): SUCCESS",
                   L"*** Component 'a' (a name): SUCCESS", L"Silent mode: automatically starting install",
                   L"*** Component 'x' (x name): SUCCESS"}),
            Lines(steps));
}

// A restart left to the caller (/NoRestart), or under way already (an installer's 1641):
// the continuation is registered, nothing asks and nothing restarts, no later component
// or configuration runs, and the run ends with 3010 or 1641, or with the first failure's
// code when there was one. Without the switch a restart is asked for and requested.
TEST_F(DriverTest, RestartsLeftToTheCallerOrUnderWay) {
  const std::wstring reboots = L"returncodes_reboot=\"3010\"";
  const std::wstring continued = L"allow_continue_on_error=\"true\" default_continue_on_error=\"true\"";
  struct Case {
    const char* name;
    InstallUILevel level;
    bool no_restart;
    std::wstring attributes;  // of the configuration
    std::wstring components;  // before the one that restarts and the one after it
    bool under_way;           // the restarting one is an msi component that ends with 1641
    std::wstring box;         // the box shown, if any
    int32_t code;
    bool restart_requested;
  };
  const Case cases[] = {
      {"silent /NoRestart", InstallUILevelSilent, true, L"", L"", false, L"", 3010, false},
      {"full /NoRestart asks nothing", InstallUILevelFull, true, L"reboot_required=\"Restart?\"", L"", false, L"", 3010,
       false},
      {"a required restart too", InstallUILevelFull, true,
       L"reboot_required=\"Restart!\" must_reboot_required=\"true\"", L"", false, L"", 3010, false},
      {"after a failure", InstallUILevelSilent, true, L"", Cmd(L"f", 7, continued), false, L"", 7, false},
      {"under way", InstallUILevelSilent, false, L"", L"", true, L"", 1641, false},
      {"under way at the full level", InstallUILevelFull, false, L"reboot_required=\"Restart?\"", L"", true, L"", 1641,
       false},
      {"without the switch", InstallUILevelSilent, false, L"reboot_required=\"Restart?\"", L"", false,
       L"Box question YesNo 'Restart?' default Yes -> Yes", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLevel(c.level);
    RecordingUI ui;
    ui.driver.command_line.no_restart = c.no_restart;
    ui.user = [](RecordingUI& u) { u.PressInstall(); };
    auto configuration = LoadInstall(Config(c.attributes, c.components + Cmd(L"r", 3010, reboots) + Cmd(L"n", 0)));
    if (c.under_way) {
      // In the place of r: an msi component whose installer ends with 1641.
      Components& components = configuration->components;
      *std::find_if(components.begin(), components.end(), [](const shared_any<Component>& component) {
        return component->id == L"r";
      }) = std::make_shared<EndingWith<MsiComponent>>(1641, L"r");
    }
    const bool go_on = RunAll(ui, {configuration, LoadInstall(Config(L"", Cmd(L"later", 0)))}) == 2;
    EXPECT_FALSE(go_on);
    EXPECT_EQ(c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.box}, ui.Events({L"Box"}));
    EXPECT_EQ(c.restart_requested, !ui.Events({L"Restart"}).empty());
    EXPECT_EQ(c.code, ui.driver.GetReturnCode());
    EXPECT_TRUE(RunEntryExists());
    const std::vector<std::wstring> log = TakeLog();
    EXPECT_FALSE(Has(log, L"*** Component 'n' (n name): SUCCESS")) << Lines(log);
    EXPECT_FALSE(Has(log, L"*** Component 'later' (later name): SUCCESS"));
    if (!c.restart_requested) {
      EXPECT_TRUE(Has(log, c.under_way ? L"--- Restart under way (1641): not restarting again"
                                       : L"--- Restart left to the caller (/NoRestart)"))
          << Lines(log);
    }
    InstallerLauncher().RemoveRunEntry();
  }
}

// /CompleteCommandArgs go after the configured complete command; alone they are no
// program to run. The command's bare program name is found as a component's is.
TEST_F(DriverTest, CompleteCommandArguments) {
  struct Case {
    const wchar_t* attributes;
    std::vector<std::wstring> lines;  // logged
  };
  const Case cases[] = {
      {L"complete_command=\"cmd /c exit\"",
       {L"Executing complete command: cmd /c exit /S 5", L"-- Program: " + GetSystemDirectoryPath() + L"\\cmd.exe"}},
      {L"", {L"No complete command, ignoring complete command arguments: /S 5"}},
  };
  for (const Case& c : cases) {
    RecordingUI ui;
    ui.driver.command_line.complete_command_args = L"/S 5";
    ui.driver.configuration =
        LoadInstall(Config(std::wstring(c.attributes) + L" wait_for_complete_command=\"true\"", L""));
    EXPECT_EQ(L"<no exception>", ErrorOf([&] { ui.driver.RunCompleteCommand(false); }));
    std::vector<std::wstring> expected{L"--- Complete Command"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_TRUE(ContainsInOrder(TakeLog(), expected));
  }
}
