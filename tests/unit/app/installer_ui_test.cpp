// The installer driver's decisions over real cmd components and registry checks: the
// sequence switch, the list, auto-start and auto-close, the complete command at each UI
// level, reload after errors, reboot requests, the return codes; and the errors and the
// clean-up of one configuration's run.
#include <windows.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/installer_ui.h"
#include "app/run_configurations.h"
#include "config/config_file.h"
#include "config/config_file_manager.h"
#include "driver_test_support.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "recording_ui.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/version.h"
#include "test_support.h"

namespace {

// One row of the table behind the Scenarios test. The fields from level to user are put into the
// session, the registry and the recording UI before Run is called; the later ones are compared
// with what the run left behind. The rows fill the fields by position, so a new field belongs at
// the end with a default value, as run_entry has it. Anywhere else it would shift the values of
// the existing rows.
struct Scenario {
  const char* name;
  InstallUILevel level;
  bool reboot_switch;
  std::wstring attributes;
  std::wstring components;
  // Ids handed to MarkInstalled before the run, so that the check of the component with the same
  // id finds it installed. Ids left out count as not installed when the list is first loaded.
  std::vector<std::wstring> installed;
  // Scripted results for message boxes. Where a row gives none, the box reports its default, as in
  // "default Yes -> Yes"; DeclinedRebootGoesOn supplies IDNO and gets "default Yes -> No".
  std::deque<int> answers;
  std::function<void(RecordingUI&)> user;  // empty: the user cancels
  // Every event but "Clear".
  std::vector<std::wstring> events;
  // Expected from GetReturnCode after the run: a failed component's exit code, -1 for a failure
  // that has no usable code, -2 when the user cancels. A failure wins over a later cancel: in
  // FullFailureReloadsAndKeepsTheFirstFailure component a exits with 3, the user then cancels, and
  // the result stays 3.
  int32_t return_code;
  // Expected from Run itself, which answers a different question than the return code. It is false
  // after a cancel, a restart or an error outside the components, but true after a normal close
  // even when a component failed: FullFailureAutoCloses expects 3 together with true.
  bool run_result;
  std::vector<std::wstring> log;  // lines expected in this order, among others
  // Whether a restart entry must exist in the registry after the run. The rows that end in
  // "Restart" set it; the others rely on the default, which makes the test check that no entry was
  // left.
  bool run_entry = false;
};

void Install(RecordingUI& ui) { ui.PressInstall(); }
// Cancels only while the dialog is still open. A row that uses this and expects "User cancel"
// therefore also proves that the installation did not close the dialog by itself.
void InstallThenCancel(RecordingUI& ui) {
  ui.PressInstall();
  if (!ui.closed) ui.Cancel();
}

// The component that carries this exits with 3, which leads to the question whether to continue.
// Its text names an unknown variable, so building the question fails, and that error is not the
// component's own failure.
const std::wstring kBadQuestion = L"failed_exec_command_continue=\"#NOSUCHVAR %s failed\"";
const std::wstring kBadQuestionError = L"Invalid variable #NOSUCHVAR in '#NOSUCHVAR %s failed'";

const std::wstring kCompleteCommands =
    L"complete_command=\"cmd /c exit 1\" complete_command_basic=\"cmd /c exit 2\" "
    L"complete_command_silent=\"cmd /c exit 3\" installation_completed=\"All done\" installation_none=\"Nothing to "
    L"do\"";

std::vector<Scenario> Scenarios() {
  const InstallUILevel full = InstallUILevelFull, basic = InstallUILevelBasic, silent = InstallUILevelSilent;
  const std::wstring uninstallable = L"supports_uninstall=\"true\"";
  // clang-format off
  return {
      {"AllInstalledSwitchesToUninstall", full, false, L"", Cmd(L"a", 0, uninstallable) + Cmd(L"b", 0, uninstallable),
       {L"a", L"b"}, {}, nullptr,
       {L"Add a unchecked disabled 'a name '", L"Add b unchecked disabled 'b name '",
        L"Add b checked disabled 'b name '", L"Add a checked disabled 'a name '", L"User cancel"},
       -2, false, {L"All components installed, switching to uninstall."}},
      // Without a person only /x removes anything: an install applied again does nothing.
      {"AllInstalledSilentDoesNothing", silent, false, L"", Cmd(L"a", 0, uninstallable) + Cmd(L"b", 0, uninstallable),
       {L"a", L"b"}, {}, nullptr, {L"Add a unchecked disabled 'a name '", L"Add b unchecked disabled 'b name '", L"Close"},
       0, true, {L"All components installed, nothing to do.", L"--- Complete Command"}},
      {"AllInstalledBasicDoesNothing", basic, false, L"auto_start=\"true\"", Cmd(L"a", 0, uninstallable), {L"a"}, {},
       nullptr, {L"Add a unchecked disabled 'a name '", L"Close"}, 0, true,
       {L"All components installed, nothing to do."}},
      // At the full level the removal is offered, and only the user starts it.
      {"SwitchedUninstallWaitsForTheUserDespiteAutoStart", full, false, L"auto_start=\"true\"",
       Cmd(L"a", 0, uninstallable), {L"a"}, {}, nullptr,
       {L"Add a unchecked disabled 'a name '", L"Add a checked disabled 'a name '", L"User cancel"}, -2, false,
       {L"All components installed, switching to uninstall.", L"Uninstall offered, waiting for the user"}},
      {"SwitchedUninstallStartsWhenTheUserSaysSo", full, false, L"auto_start=\"true\"", Cmd(L"a", 0, uninstallable),
       {L"a"}, {}, Install,
       {L"Add a unchecked disabled 'a name '", L"Add a checked disabled 'a name '", L"User install",
        L"ExtractCab '' shown", L"ExtractCab 'a' shown", L"Add a checked disabled 'a name '", L"Close"},
       0, true, {L"*** Component 'a' (a name): SUCCESS"}},
      {"AllInstalledStaysInInstallWithoutUninstallSupport", full, false,
       L"supports_uninstall=\"false\" " + kCompleteCommands, Cmd(L"a", 0, uninstallable), {L"a"}, {}, nullptr,
       {L"Add a unchecked disabled 'a name '", L"ExtractCab '' shown",
        L"Box info OK 'Nothing to do' default 0 -> 0", L"Close"},
       0, true, {L"--- Complete Command", L"Executing complete command: cmd /c exit 1"}},
      {"BothSwitchLinesWhenNothingSupportsUninstall", full, false, L"", Cmd(L"a", 0) + Cmd(L"b", 0), {L"a", L"b"},
       {}, nullptr,
       {L"Add a unchecked disabled 'a name '", L"Add b unchecked disabled 'b name '", L"Close"}, 0, true,
       {L"All components installed, switching to uninstall.", L"All components uninstalled, nothing to do.",
        L"--- Complete Command"}},
      {"EmptyListIsAllDone", full, false, L"", L"", {}, {}, nullptr, {L"Close"}, 0, true, {}},
      {"AllInstalledFullWithoutAutoCloseShowsTheList", full, false,
       L"auto_close_if_installed=\"false\" supports_uninstall=\"false\" " + kCompleteCommands, Cmd(L"a", 0), {L"a"},
       {}, nullptr, {L"Add a unchecked disabled 'a name '", L"User cancel"}, -2, false, {}},
      {"AllInstalledBasicRunsTheBasicCompleteCommand", basic, false,
       L"auto_close_if_installed=\"false\" supports_uninstall=\"false\" " + kCompleteCommands, Cmd(L"a", 0), {L"a"},
       {}, nullptr,
       {L"Add a unchecked disabled 'a name '", L"ExtractCab '' shown",
        L"Box info OK 'Nothing to do' default 0 -> 0", L"Close"},
       0, true, {L"Executing complete command: cmd /c exit 2"}},
      {"AllInstalledSilentRunsTheSilentCompleteCommand", silent, false,
       L"supports_uninstall=\"false\" show_cab_dialog=\"false\" " + kCompleteCommands, Cmd(L"a", 0), {L"a"}, {},
       nullptr,
       {L"Add a unchecked disabled 'a name '", L"ExtractCab '' hidden",
        L"Box info OK 'Nothing to do' default 0 -> 0", L"Close"},
       0, true, {L"Executing complete command: cmd /c exit 3"}},
      {"BasicStartsByItselfAndClosesWithoutCompletion", basic, false, kCompleteCommands,
       Cmd(L"a", 0, L"show_cab_dialog=\"false\" selected_install=\"false\" required_install=\"false\""), {}, {},
       nullptr,
       {L"Add a unchecked enabled 'a name '", L"StartInstall", L"ExtractCab '' shown", L"Close"}, 0, true,
       {L"Silent mode: automatically starting install", L"--- Component 'a' (a name): SKIPPED"}},
      {"SilentRunsHiddenRequiredComponents", silent, false, L"dialog_show_required=\"false\"", Cmd(L"a", 0), {}, {},
       nullptr, {L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'a' shown", L"Close"}, 0, true,
       {L"*** Component 'a' (a name): SUCCESS"}},
      {"AutoStartAtFullLevel", full, false, L"auto_start=\"true\" " + kCompleteCommands, Cmd(L"a", 0), {}, {},
       nullptr,
       {L"Add a checked disabled 'a name '", L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'a' shown",
        L"Add a checked disabled 'a name '", L"Box info OK 'All done' default 0 -> 0", L"Close"},
       0, true,
       {L"Configuration defines auto-start: automatically starting install",
        L"Executing complete command: cmd /c exit 1"}},
      {"AutoStartAloneDoesNotStartAfterAReboot", full, true, L"auto_start=\"true\"", Cmd(L"a", 0), {}, {}, nullptr,
       {L"Add a checked disabled 'a name '", L"User cancel"}, -2, false, {}},
      {"AutoContinueOnRebootStartsAfterAReboot", full, true, L"auto_continue_on_reboot=\"true\"", Cmd(L"a", 0), {},
       {}, nullptr,
       {L"Add a checked disabled 'a name '", L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'a' shown",
        L"Add a checked disabled 'a name '", L"Close"},
       0, true, {L"Reboot defines auto-start: automatically starting install"}},
      {"FullSuccessWithEverythingInstalledCompletes", full, false,
       L"auto_close_if_installed=\"false\" supports_uninstall=\"false\" " + kCompleteCommands, SelfInstalling(L"s"),
       {}, {}, Install,
       {L"Add s checked disabled 's name '", L"User install", L"ExtractCab '' shown", L"ExtractCab 's' shown",
        L"Add s unchecked disabled 's name '", L"Box info OK 'All done' default 0 -> 0", L"Close"},
       0, true, {L"-- s (s name): INSTALLED", L"Executing complete command: cmd /c exit 1"}},
      {"FullSuccessWithSomethingMissingStaysOpen", full, false, L"auto_close_if_installed=\"false\"",
       Cmd(L"a", 0, L"required_install=\"false\""), {}, {}, InstallThenCancel,
       {L"Add a checked enabled 'a name '", L"User install", L"ExtractCab '' shown", L"ExtractCab 'a' shown",
        L"Add a checked enabled 'a name '", L"User cancel"},
       -2, false, {}},
      {"FullFailureReloadsAndKeepsTheFirstFailure", full, false, L"", Cmd(L"a", 3) + Cmd(L"b", 4), {}, {},
       InstallThenCancel,
       {L"Add a checked disabled 'a name '", L"Add b checked disabled 'b name '", L"User install",
        L"ExtractCab '' shown", L"ExtractCab 'a' shown", L"Add a checked disabled 'a name '",
        L"Add b checked disabled 'b name '", L"User cancel"},
       3, false,
       {L"--- Component 'a' (a name): FAILED, ABORTING",
        L"*** Failed to install one or more components, reloading components (reload_on_error)."}},
      {"FullFailureAutoCloses", full, false, L"auto_close_on_error=\"true\"", Cmd(L"a", 3), {}, {}, Install,
       {L"Add a checked disabled 'a name '", L"User install", L"ExtractCab '' shown", L"ExtractCab 'a' shown",
        L"Close"},
       3, true, {L"*** Failed to install one or more components, closing (auto_close_on_error)."}},
      {"FullFailureWithoutReloadLeavesTheList", full, false, L"reload_on_error=\"false\"", Cmd(L"a", 3), {}, {},
       InstallThenCancel,
       {L"Add a checked disabled 'a name '", L"User install", L"ExtractCab '' shown", L"ExtractCab 'a' shown",
        L"User cancel"},
       3, false, {}},
      {"FailureOfExitCodeZeroGivesMinusOne", silent, false, L"", Cmd(L"a", 0, L"returncodes_success=\"5\""), {}, {},
       nullptr, {L"Add a checked disabled 'a name '", L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'a' shown",
        L"Close"},
       -1, true, {}},
      {"SilentRebootRequestRestartsByDefault", silent, false,
       L"reboot_required=\"Restart now?\" reboot_cmd=\"/q\"",
       Cmd(L"r", 3010, L"returncodes_reboot=\"3010\"") + Cmd(L"c", 0), {}, {}, nullptr,
       {L"Add r checked disabled 'r name '", L"Add c checked disabled 'c name '", L"StartInstall",
        L"ExtractCab '' shown", L"ExtractCab 'r' shown", L"Box question YesNo 'Restart now?' default Yes -> Yes",
        L"Restart"},
       0, false,
       {L"--- Component 'r' (r name): REQUESTS REBOOT", L"--- Component 'r' (r name): CAUSED A REBOOT"}, true},
      {"DeclinedRebootGoesOn", full, false, L"reboot_required=\"Restart now?\"",
       Cmd(L"r", 3010, L"returncodes_reboot=\"3010\" reboot_required=\"Own text\"") + Cmd(L"c", 0), {}, {IDNO},
       Install,
       {L"Add r checked disabled 'r name '", L"Add c checked disabled 'c name '", L"User install",
        L"ExtractCab '' shown", L"ExtractCab 'r' shown", L"Box question YesNo 'Own text' default Yes -> No",
        L"ExtractCab 'c' shown", L"Add r checked disabled 'r name '", L"Add c checked disabled 'c name '", L"Close"},
       0, true, {L"*** Component 'c' (c name): SUCCESS"}},
      {"ConfigurationRequiresTheReboot", full, false, L"reboot_required=\"Restart\" must_reboot_required=\"true\"",
       Cmd(L"r", 3010, L"returncodes_reboot=\"3010\" installcompletemessage=\"r done\""), {}, {}, Install,
       {L"Add r checked disabled 'r name '", L"User install", L"ExtractCab '' shown", L"ExtractCab 'r' shown",
        L"Box info OK 'r done' default 0 -> 0", L"Box question OK 'Restart' default 0 -> 0", L"Restart"},
       0, false, {L"--- Component 'r' (r name): REQUIRES REBOOT"}, true},
      // An error outside the components (here the continue question's own text) ends an
      // unattended run with -1 instead of leaving the hidden window open; at the full level
      // the dialog stays for the user.
      {"SilentErrorOutsideTheComponentsEndsTheRun", silent, false, L"", Cmd(L"f", 3, kBadQuestion), {}, {},
       nullptr,
       {L"Add f checked disabled 'f name '", L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'f' shown",
        L"Box error OK '" + kBadQuestionError + L"' default 0 -> 0", L"Close"},
       -1, false, {L"*** Failed to install one or more components: " + kBadQuestionError}},
      {"BasicErrorOutsideTheComponentsEndsTheRun", basic, false, L"", Cmd(L"f", 3, kBadQuestion), {}, {}, nullptr,
       {L"Add f checked disabled 'f name '", L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'f' shown",
        L"Box error OK '" + kBadQuestionError + L"' default 0 -> 0", L"Close"},
       -1, false, {L"*** Failed to install one or more components: " + kBadQuestionError}},
      {"FullErrorOutsideTheComponentsKeepsTheDialog", full, false, L"", Cmd(L"f", 3, kBadQuestion), {}, {},
       InstallThenCancel,
       {L"Add f checked disabled 'f name '", L"User install", L"ExtractCab '' shown", L"ExtractCab 'f' shown",
        L"Box error OK '" + kBadQuestionError + L"' default 0 -> 0", L"User cancel"},
       -1, false, {L"*** Failed to install one or more components: " + kBadQuestionError}},
      {"ComponentRequiresTheReboot", basic, false, L"reboot_required=\"Restart\"",
       Cmd(L"r", 0, L"mustreboot=\"true\" must_reboot_required=\"true\""), {}, {}, nullptr,
       {L"Add r checked disabled 'r name '", L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'r' shown",
        L"Box question OK 'Restart' default 0 -> 0", L"Restart"},
       0, false, {L"--- Component 'r' (r name): REQUIRES REBOOT"}, true},
  };
  // clang-format on
}

}  // namespace

TEST_F(DriverTest, Scenarios) {
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    RegDeleteTreeW(HKEY_CURRENT_USER, kDriverKey.c_str());
    for (const std::wstring& id : scenario.installed) MarkInstalled(id);
    SetLevel(scenario.level);
    RecordingUI ui;
    ui.driver.command_line.reboot = scenario.reboot_switch;
    ui.answers = scenario.answers;
    ui.user = scenario.user;
    auto configuration = LoadInstall(Config(scenario.attributes, scenario.components));
    bool result = false;
    const std::wstring error = ErrorOf([&] { result = ui.driver.Run(kLcidUser, configuration, false); });
    EXPECT_EQ(L"<no exception>", error);
    EXPECT_EQ(scenario.run_result, result);
    EXPECT_EQ(scenario.return_code, ui.driver.GetReturnCode());
    // A switch to uninstall is this configuration's own: the next one starts as an install.
    EXPECT_EQ(SequenceInstall, Session().sequence);
    std::vector<std::wstring> events;
    for (const std::wstring& event : ui.events) {
      if (event != L"Clear") events.push_back(event);
    }
    EXPECT_EQ(Lines(scenario.events), Lines(events));
    EXPECT_EQ(scenario.run_entry, RunEntryExists());
    if (scenario.run_entry) {
      const std::wstring entry =
          GetRegistryString(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, InstallerLauncher::RunEntryName());
      // Every restarting component of the scenarios is "r", the first, restarting for the
      // first time; the continuation is to run all the rest.
      const std::wstring state = RebootChainArgument(1, RebootChainKey(L"r")) + L" \"/RebootResume:1:0::0:\" " +
                                 L"\"/RebootDirectory:" + GetCurrentDirectoryPath() + L"\"";
      EXPECT_EQ(InstallerLauncher().BuildRebootCommand(configuration->reboot_cmd, state), entry);
      // This process again, with its arguments, the configuration's reboot_cmd, the switch
      // and the continuation's state.
      const std::wstring tail =
          (configuration->reboot_cmd.empty() ? L"" : L" " + configuration->reboot_cmd) + L" /Reboot " + state;
      EXPECT_TRUE(StartsWith(entry, L"\"" + GetModulePath() + L"\" ")) << WideToAnsi(entry);
      EXPECT_TRUE(EndsWith(entry, tail)) << WideToAnsi(entry);
    }
    InstallerLauncher().RemoveRunEntry();
    EXPECT_TRUE(ContainsInOrder(TakeLog(), scenario.log));
  }
}

TEST_F(DriverTest, RunRefusesConfigurationsThatCannotRunTheSequence) {
  const struct {
    InstallSequence sequence;
    const wchar_t* attributes;
    const wchar_t* error;
  } cases[] = {
      {SequenceInstall, L"supports_install=\"false\" supports_uninstall=\"false\"",
       L"Configuration supports neither install nor uninstall."},
      {SequenceUninstall, L"supports_uninstall=\"false\"", L"Configuration doesn't support uninstall."},
      {SequenceInstall, L"supports_install=\"false\"", L"Configuration doesn't support install."},
  };
  for (const auto& c : cases) {
    Session().sequence = c.sequence;
    RecordingUI ui;
    EXPECT_EQ(c.error, ErrorOf([&] { ui.driver.Run(kLcidUser, LoadInstall(Config(c.attributes, L"")), true); }));
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(ui.driver.has_more);
  }
  RecordingUI ui;
  EXPECT_EQ(L"Invalid configuration", ErrorOf([&] { ui.driver.Run(kLcidUser, nullptr, false); }));
  // An earlier restart entry goes at the start of every configuration, even a refused one.
  InstallerLauncher().WriteRunEntry(L"");
  ErrorOf([&] { ui.driver.Run(kLcidUser, nullptr, false); });
  EXPECT_FALSE(RunEntryExists());
  for (auto call : std::vector<std::function<void()>>{
           [&] { ui.driver.LoadComponents(); }, [&] { ui.driver.AddUserControls(); }, [&] { ui.driver.AfterLoad(); },
           [&] { ui.driver.ExecutionFinished(0); }, [&] { ui.driver.RunCompleteCommand(true); }}) {
    EXPECT_EQ(L"Invalid configuration", ErrorOf(call));
  }
}

// Wine runs every process elevated: the run without administrator rights is posed
// through the driver's input.
TEST_F(DriverTest, RequiresElevationRefusesARunWithoutItBeforeAnythingElse) {
  const std::wstring refusal = L"This setup needs administrator rights. Start it again with \"Run as administrator\".";
  const struct {
    const wchar_t* attribute;
    bool elevated;
    bool refused;
  } cases[] = {
      {L"requires_elevation=\"true\"", false, true},
      {L"requires_elevation=\"true\"", true, false},
      {L"requires_elevation=\"false\"", false, false},
      {L"", false, false},  // a per-user setup runs as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.attribute) + (c.elevated ? " elevated" : " not elevated"));
    RegDeleteTreeW(HKEY_CURRENT_USER, kDriverKey.c_str());
    TakeLog();
    RecordingUI ui;
    ui.elevated = c.elevated;
    ui.instance = GetModuleHandleW(nullptr);
    ui.user = [](RecordingUI& user) { user.PressInstall(); };
    const std::wstring attributes = std::wstring(L"dialog_caption=\"Setup\" ") + c.attribute;
    bool go_on = true;
    EXPECT_EQ(L"<no exception>", ErrorOf([&] {
                go_on = ui.driver.Run(kLcidUser, LoadInstall(Config(attributes, SelfInstalling(L"a"))), true);
              }));
    const bool installed = RegistryKeyExists(WowViewDefault, HKEY_CURRENT_USER, kDriverKey + L"\\a");
    const std::vector<std::wstring> log = TakeLog();
    if (c.refused) {
      // Nothing listed, checked or run, and no later configuration either.
      EXPECT_EQ(Lines({L"Box error OK '" + refusal + L"' default OK -> OK"}), Lines(ui.events));
      EXPECT_FALSE(go_on);
      EXPECT_FALSE(installed);
      EXPECT_EQ(740, ui.driver.GetReturnCode());
      EXPECT_TRUE(ContainsInOrder(log, {L"*** " + refusal, L"--- Configuration 'Setup' finished, return code=740"}));
    } else {
      EXPECT_TRUE(installed);
      EXPECT_EQ(0, ui.driver.GetReturnCode());
      EXPECT_TRUE(ContainsInOrder(log, {L"--- Configuration 'Setup' finished, return code=0"}));
    }
  }
}

TEST_F(DriverTest, ListFlagsTextsAndHiddenComponents) {
  MarkInstalled(L"in");
  const std::wstring components = Cmd(L"in", 0, L"status_installed=\"own %CORVANE_DRIVER_STATUS%\"") +
                                  Cmd(L"opt", 0, L"required_install=\"false\" selected_install=\"false\"") +
                                  Cmd(L"free", 0, L"required_install=\"false\"");
  SetEnvironmentVariableW(L"CORVANE_DRIVER_STATUS", L"here");
  RecordingUI ui;
  ui.driver.configuration = LoadInstall(Config(L"status_installed=\"yes\" status_notinstalled=\"no\"", components));
  EXPECT_FALSE(ui.driver.LoadComponentsList());
  EXPECT_EQ(Lines({L"Clear", L"Add in unchecked disabled 'in name own here'",
                   L"Add opt unchecked enabled 'opt name no'", L"Add free checked enabled 'free name no'"}),
            Lines(ui.events));

  // Hidden components are not listed but keep the flags that decide whether they run.
  ui.events.clear();
  ui.driver.configuration = LoadInstall(Config(L"dialog_show_installed=\"false\" dialog_show_required=\"false\"",
                                               components + Cmd(L"req", 0, L"selected_install=\"false\"")));
  ui.driver.LoadComponentsList();
  EXPECT_EQ(Lines({L"Clear", L"Add opt unchecked enabled 'opt name '", L"Add free checked enabled 'free name '"}),
            Lines(ui.events));
  EXPECT_FALSE(ui.driver.configuration->components[0]->selected);  // installed
  EXPECT_TRUE(ui.driver.configuration->components[3]->selected);   // required: runs although selected_install is false
  SetEnvironmentVariableW(L"CORVANE_DRIVER_STATUS", nullptr);
  EXPECT_TRUE(ContainsInOrder(TakeLog(), {L"-- in (in name): INSTALLED", L"-- opt (opt name): NOT INSTALLED"}));
}

TEST_F(DriverTest, UserControlsTakeTheirValues) {
  const std::wstring controls =
      L"<control type=\"label\" text=\"hello\" font_size=\"8\" display_install=\"true\" check=\"enabled\"/>"
      L"<control type=\"label\" text=\"hidden\" font_size=\"8\" display_install=\"false\" check=\"enabled\"/>"
      L"<control type=\"edit\" id=\"name\" text=\"default\" font_size=\"8\" display_install=\"true\" "
      L"check=\"enabled\"/>"
      L"<control type=\"browse\" id=\"dir\" text=\"C:\\\" font_size=\"8\" display_install=\"true\" check=\"enabled\"/>"
      L"<control type=\"checkbox\" id=\"box\" checked=\"true\" checked_value=\"on\" unchecked_value=\"off\" "
      L"text=\"b\" font_size=\"8\" display_install=\"true\" check=\"enabled\"/>";
  Session().control_values = {{L"name", L"typed"}, {L"dir", L"D:\\chosen"}, {L"box", L"off"}};
  RecordingUI ui;
  ui.driver.configuration = LoadInstall(Config(L"", controls));
  ui.driver.AddUserControls();
  const std::vector<std::wstring> added = ui.Events({L"Control"});
  ASSERT_EQ(4u, added.size()) << Lines(ui.events);
  EXPECT_TRUE(StartsWith(added[0], L"Control 'label' control, text='hello'")) << WideToAnsi(added[0]);
  EXPECT_NE(std::wstring::npos, added[1].find(L"text='typed'")) << WideToAnsi(added[1]);
  EXPECT_NE(std::wstring::npos, added[2].find(L"text='D:\\chosen'")) << WideToAnsi(added[2]);
  EXPECT_TRUE(EndsWith(added[3], L" unchecked")) << WideToAnsi(added[3]);
  EXPECT_EQ(3u, Session().control_values.size());  // looked up, nothing added

  Session().control_values[L"box"] = L"maybe";
  EXPECT_EQ(L"Invalid box value 'maybe', should be one of 'on' or 'off'",
            ErrorOf([&] { ui.driver.AddUserControls(); }));
  const std::vector<std::wstring> log = TakeLog();
  EXPECT_TRUE(ContainsInOrder(
      log, {L"-- Adding 'label' control, text='hello', font= (8 pt.), left=0, top=0, width=0, height=0",
            L"-- Skipping 'label' control, text='hidden', font= (8 pt.), left=0, top=0, width=0, height=0, hidden"}));
}

// Clean-up deletes a folder only when the run made it; from a folder that was there
// before (a user's, or the one beside setup.exe) it removes only what the run put there.
TEST_F(DriverTest, CleanUpDeletesOnlyWhatTheRunMade) {
  const std::wstring folder = GetTemporaryDirectory() + L"corvane-driver-cab";
  CreateDirectories(folder + L"\\docs");
  WriteWholeFile(folder + L"\\docs\\f.txt", ByteBuffer{'u'});
  WriteWholeFile(folder + L"\\setup.msi", ByteBuffer{'u'});
  CreatedPaths& created = Session().created_paths;
  created.AddFile(folder + L"\\extracted\\tool.exe");  // as the extraction records it
  CreateDirectories(folder + L"\\extracted");
  WriteWholeFile(folder + L"\\extracted\\tool.exe", ByteBuffer{'x'});
  RecordingUI ui;
  ui.driver.configuration = LoadInstall(Config(L"cab_path=\"" + folder + L"\" cab_path_autodelete=\"false\"", L""));
  ui.driver.CleanUp();
  EXPECT_TRUE(FileExists(folder + L"\\extracted\\tool.exe"));
  ui.driver.configuration = LoadInstall(Config(L"cab_path=\"" + folder + L"\"", L""));
  ui.driver.CleanUp();
  EXPECT_FALSE(DirectoryExists(folder + L"\\extracted"));
  EXPECT_TRUE(FileExists(folder + L"\\docs\\f.txt"));
  EXPECT_TRUE(FileExists(folder + L"\\setup.msi"));

  // A cab_path the run created goes whole, with the parents that creation added.
  const std::wstring made = folder + L"\\new\\cab";
  created.AddDirectory(CreateDirectories(made));
  WriteWholeFile(made + L"\\f.txt", ByteBuffer{'x'});
  ui.driver.configuration = LoadInstall(Config(L"cab_path=\"" + made + L"\"", L""));
  ui.driver.CleanUp();
  EXPECT_FALSE(DirectoryExists(folder + L"\\new"));
  EXPECT_TRUE(DirectoryExists(folder));

  // Without cab_path the run's own folder is deleted only when it was made; none is
  // created. Asked for again afterwards (a later configuration), it is made again.
  Session().cab_path.clear();
  ui.driver.configuration = LoadInstall(Config(L"", L""));
  ui.driver.CleanUp();
  EXPECT_TRUE(Session().temp_cab_path.empty());
  const std::wstring own = Session().GetCabPath(false);
  ui.driver.CleanUp();
  EXPECT_FALSE(DirectoryExists(own));
  EXPECT_EQ(own, Session().GetCabPath(false));
  EXPECT_TRUE(DirectoryExists(own));
  // With a cab_path, the run's own folder (where licenses go) is deleted as well.
  ui.driver.configuration = LoadInstall(Config(L"cab_path=\"" + folder + L"\"", L""));
  ui.driver.CleanUp();
  EXPECT_FALSE(DirectoryExists(own));
  EXPECT_TRUE(DirectoryExists(folder));

  // Errors are reported, never passed on.
  ui.driver.configuration.reset();
  ui.driver.CleanUp();
  EXPECT_EQ(std::vector<std::wstring>{L"Box error OK 'Invalid configuration' default 0 -> 0"}, ui.Events({L"Box"}));
  const std::wstring keeping =
      L"Keeping folder " + folder + L": it existed before this run; deleting only what this run extracted into it";
  EXPECT_TRUE(ContainsInOrder(
      TakeLog(), {keeping, L"Deleting temporary folder: " + made, L"Deleting temporary folder: " + own, keeping,
                  L"Deleting temporary folder: " + own, L"Error terminating Corvane: Invalid configuration"}));
  DeleteDirectory(folder, kDeleteAll);
}

TEST_F(DriverTest, RunConfigurationsTakesTheDocumentsSettings) {
  // The UI level belongs to the document's root, and RunConfigurations must pass it on to the
  // level setting as the configuration's level.
  Configurations root;
  root.ui_level = InstallUILevelBasic;
  auto first = LoadInstall(Config(L"", L""));
  auto second = LoadInstall(Config(L"", L""));
  std::vector<shared_any<InstallConfiguration>> ran;
  auto run = [&](const shared_any<InstallConfiguration>& configuration) {
    ran.push_back(configuration);
    return false;  // the first says stop
  };
  RunConfigurations(root, {first, second}, run);
  // The callback returned false for the first configuration, so the second must not be run.
  EXPECT_EQ(std::vector<shared_any<InstallConfiguration>>{first}, ran);
  EXPECT_EQ(InstallUILevelBasic, UILevelSetting().configuration_level);

  // A configuration that is not an install configuration is an error and is not skipped. The
  // message gives its type as a number, here 2.
  auto reference = std::make_shared<Configuration>(configuration_reference);
  EXPECT_EQ(L"Unexpected configuration type 2", ErrorOf([&] { RunConfigurations(root, {reference}, run); }));
  EXPECT_TRUE(ContainsInOrder(TakeLog(), {L"UI level: basic"}));
}

namespace {

// The driver's recording double, noting which configuration ran with which has-more flag.
class CountingUI : public RecordingUI {
 public:
  bool RunUI() override {
    runs.push_back(driver.configuration->GetLanguage() + (driver.has_more ? L" more" : L" last"));
    return RecordingUI::RunUI();
  }
  std::vector<std::wstring> runs;
};

// A manager that loaded a document of install configurations with these attributes, one
// per language.
std::unique_ptr<ConfigFileManager> Loaded(const std::vector<std::wstring>& configurations) {
  std::wstring body = Concat({"<configurations><schema version=\"", kBootstrapperVersion, "\" />"});
  for (const std::wstring& configuration : configurations)
    body += L"<configuration type=\"install\" " + configuration + L" />";
  const std::string text = WideToAnsi(body + L"</configurations>");
  auto manager = std::make_unique<ConfigFileManager>();
  manager->config_file_path = GetTemporaryDirectory() + L"corvane-driver-run.xml";
  WriteWholeFile(manager->config_file_path, ByteBuffer(text.begin(), text.end()));
  manager->LoadConfigurations();
  RemoveFile(manager->config_file_path);
  return manager;
}

}  // namespace

// Over a loaded manager: each configuration through the driver, only the last without
// more to follow; a cancelled one ends the run with its code; no driver, no run.
TEST_F(DriverTest, RunConfigurationsThroughTheDriver) {
  auto ui = std::make_shared<CountingUI>();
  ui->user = [](RecordingUI& dialog) { dialog.Close(); };
  RunConfigurations(*Loaded({L"language=\"A\"", L"language=\"B\"", L"language=\"C\""}), &ui->driver);
  EXPECT_EQ((std::vector<std::wstring>{L"A more", L"B more", L"C last"}), ui->runs);
  EXPECT_EQ(0, ui->driver.GetReturnCode());

  auto cancelled = std::make_shared<CountingUI>();
  // Kept open although nothing is left to install, so that the user can cancel it.
  RunConfigurations(*Loaded({L"language=\"A\" auto_close_if_installed=\"false\"", L"language=\"B\""}),
                    &cancelled->driver);
  EXPECT_EQ((std::vector<std::wstring>{L"A more"}), cancelled->runs);
  EXPECT_EQ(-2, cancelled->driver.GetReturnCode());

  EXPECT_EQ(L"The main dialog is not available in this build",
            ErrorOf([&] { RunConfigurations(*Loaded({L"language=\"A\""}), nullptr); }));
}
