// The installer driver's decisions over real cmd components and registry checks: the
// sequence switch, the list, auto-start and auto-close, the complete command at each UI
// level, reload after errors, reboot requests, the return codes; and the errors and the
// clean-up of one configuration's run.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/installer_ui.h"
#include "app/session.h"
#include "app/singletons.h"
#include "driver_test_support.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "recording_ui.h"
#include "test_support.h"

namespace {

struct Scenario {
  const char* name;
  InstallUILevel level;
  bool reboot_switch;
  std::wstring attributes;
  std::wstring components;
  std::vector<std::wstring> installed;
  std::deque<int> answers;
  std::function<void(RecordingUI&)> user;  // empty: the user cancels
  // Every event but "Clear".
  std::vector<std::wstring> events;
  int32_t return_code;
  bool run_result;
  std::vector<std::wstring> log;  // lines expected in this order, among others
  bool run_entry = false;
};

void Install(RecordingUI& ui) { ui.PressInstall(); }
void InstallThenCancel(RecordingUI& ui) {
  ui.PressInstall();
  if (!ui.closed) ui.Cancel();
}

const std::wstring kCompleteCommands =
    L"complete_command=\"cmd /c exit 1\" complete_command_basic=\"cmd /c exit 2\" "
    L"complete_command_silent=\"cmd /c exit 3\" installation_completed=\"All done\" installation_none=\"Nothing to do\"";

std::vector<Scenario> Scenarios() {
  const InstallUILevel full = InstallUILevelFull, basic = InstallUILevelBasic, silent = InstallUILevelSilent;
  const std::wstring uninstallable = L"supports_uninstall=\"true\"";
  return {
      {"AllInstalledSwitchesToUninstall", full, false, L"", Cmd(L"a", 0, uninstallable) + Cmd(L"b", 0, uninstallable),
       {L"a", L"b"}, {}, nullptr,
       {L"Add a unchecked disabled 'a name '", L"Add b unchecked disabled 'b name '",
        L"Add b checked disabled 'b name '", L"Add a checked disabled 'a name '", L"User cancel"},
       -2, false, {L"All components installed, switching to uninstall."}},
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
       {L"--- Component 'a (a name): FAILED, ABORTING",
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
       {L"--- Component 'r (r name): REQUESTS REBOOT", L"--- Component 'r (r name: CAUSED A REBOOT"}, true},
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
       0, false, {L"--- Component 'r (r name): REQUIRES REBOOT"}, true},
      {"ComponentRequiresTheReboot", basic, false, L"reboot_required=\"Restart\"",
       Cmd(L"r", 0, L"mustreboot=\"true\" must_reboot_required=\"true\""), {}, {}, nullptr,
       {L"Add r checked disabled 'r name '", L"StartInstall", L"ExtractCab '' shown", L"ExtractCab 'r' shown",
        L"Box question OK 'Restart' default 0 -> 0", L"Restart"},
       0, false, {L"--- Component 'r (r name): REQUIRES REBOOT"}, true},
  };
}

}  // namespace

TEST_F(DriverTest, Scenarios) {
  for (const Scenario& scenario : Scenarios()) {
    SCOPED_TRACE(scenario.name);
    RegDeleteTreeW(HKEY_CURRENT_USER, kDriverKey.c_str());
    for (const std::wstring& id : scenario.installed) MarkInstalled(id);
    SetLevel(scenario.level);
    CommandLine().reboot = scenario.reboot_switch;
    RecordingUI ui;
    ui.answers = scenario.answers;
    ui.user = scenario.user;
    auto configuration = LoadInstall(Config(scenario.attributes, scenario.components));
    bool result = false;
    const std::wstring error = ErrorOf([&] { result = ui.Run(kLcidUser, configuration, false); });
    EXPECT_EQ(L"<no exception>", error);
    EXPECT_EQ(scenario.run_result, result);
    EXPECT_EQ(scenario.return_code, ui.GetReturnCode());
    std::vector<std::wstring> events;
    for (const std::wstring& event : ui.events) {
      if (event != L"Clear") events.push_back(event);
    }
    EXPECT_EQ(Lines(scenario.events), Lines(events));
    EXPECT_EQ(scenario.run_entry, RunEntryExists());
    if (scenario.run_entry) {
      EXPECT_EQ(Launcher().BuildRebootCommand(configuration->reboot_cmd),
                GetRegistryString(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, InstallerLauncher::RunEntryName()));
    }
    Launcher().RemoveRunEntry();
    EXPECT_TRUE(ContainsInOrder(TakeLog(), scenario.log));
  }
}
