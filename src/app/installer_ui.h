// The installer driver: everything that takes one install configuration from its first
// display to its end. It owns the run and is the run loop's callback (IExecuteCallback);
// whatever needs a window it asks of its InstallerWindow (the main dialog), whose events
// come back to it at fixed points of the window's life:
//   Run -> window RunUI -> [window start: LoadComponents, own texts, AddUserControls,
//       AfterLoad] -> install actions (Install, with the driver as the callback:
//       PrepareComponent, ComponentSucceeded, ComponentFailed) -> CleanUp when the
//       window goes.
// Every operation that needs the current configuration throws "Invalid configuration"
// without one. Errors pass to the caller unless an operation says otherwise.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

#include "app/command_line.h"
#include "app/installer_window.h"
#include "app/run_result.h"
#include "config/component.h"
#include "config/control.h"
#include "config/execute_callback.h"
#include "config/install_configuration.h"
#include "platform/handles.h"
#include "platform/os_info.h"
#include "platform/shared_any.h"

// The refusal of a configuration with requires_elevation in a run that is not elevated:
// Windows' own code for it (ERROR_ELEVATION_REQUIRED) and the text the user is shown.
constexpr int32_t kElevationRequiredCode = 740;
constexpr char kElevationRequiredText[] =
    "This setup needs administrator rights. Start it again with \"Run as administrator\".";

class DownloadDialog;

enum RestartState : int32_t { RestartNone = 0, RestartNeeded = 1, RestartUnderWay = 2 };

class InstallerUI : public IExecuteCallback {
 public:
  // Takes |window| for its runs; the window must outlive the driver's use of it.
  explicit InstallerUI(InstallerWindow& window);
  InstallerUI(const InstallerUI&) = delete;
  InstallerUI& operator=(const InstallerUI&) = delete;
  ~InstallerUI() override;

  // The run's code: the first non-zero result of the configurations run so far, else
  // the current configuration's return_code.
  int32_t GetReturnCode() const;
  // Removes an earlier restart entry, stores the arguments, checks that the configuration
  // supports the session's sequence and, with requires_elevation, that the run is
  // elevated; then shows the splash and gives the window's RunUI(): true when the next
  // configuration may follow (false also when an error ended the run at the basic or
  // silent level). A run without the elevation it requires shows
  // kElevationRequiredText (an error box) and ends with kElevationRequiredCode, before
  // anything else. The configuration's result is logged and kept for GetReturnCode. A
  // continuation after a restart skips the configurations before the one the restart
  // interrupted (never the last) and runs that one in its sequence.
  bool Run(LcidType type, const shared_any<InstallConfiguration>& run_configuration, bool more);
  // Fetches the files of a download dialog: logs "SKIPPING DOWNLOAD/COPY" and gives true
  // when nothing is needed, else runs the window's progress window; true when the files
  // are in place (download_cancelled tells whether the user cancelled).
  bool RunDownloadConfiguration(const shared_any<DownloadDialog>& dialog);
  // Whether the configuration starts without the user (UI level, /Reboot, auto_start).
  bool IsAutoStart(const shared_any<InstallConfiguration>& candidate);
  // Keeps the first failure: sets return_code only while it is 0.
  void RecordReturnCode(int32_t code);
  void ResetReturnCode();
  // Evaluates every supported component of the sequence, sets its flags and list text,
  // then lists the shown ones in the window; true when all are in the sequence's target
  // state (also for an empty list).
  bool LoadComponentsList();
  // The completion message and the complete command (with /CompleteCommandArgs
  // appended; without a configured command the arguments are only logged); |executed|
  // tells whether components ran.
  void RunCompleteCommand(bool executed);

  // The operations of the window's start and end.
  // With the show-splash switch, a UI that is not silent and a "CUSTOM" "RES_SPLASH"
  // resource of the window's GetInstanceHandle(): shows that bitmap; throws "Error
  // loading splash screen." when the window cannot be shown.
  void ShowSplash();
  // Lists the components. At the full UI level an install with everything installed
  // switches to uninstall when the configuration supports it (and back when nothing is
  // left to uninstall); at the basic and silent levels it stays an install with nothing
  // to do, so that only /x removes anything without a person.
  void LoadComponents();
  // Hands the displayed user-defined controls to the window's AddControl, with the
  // control values of the session applied (and license files extracted into the cab
  // folder).
  void AddUserControls();
  // Closes at once when nothing is left to do, starts the install when IsAutoStart;
  // an uninstall that LoadComponents switched to never starts by itself.
  void AfterLoad();
  // Deletes the cab folder when cab_path_autodelete says so; never throws (errors are
  // logged and shown).
  void CleanUp();
  // A close request (WM_CLOSE, what taskkill sends) cancels the run: the first one logs
  // it, records -2 and gives true (the window then stops the step under way).
  bool CancelRun();

  // IExecuteCallback: the run loop's reports during Install. A close request queued
  // meanwhile stops the run before the next step.
  void OnExecBegin() override;
  bool OnExecComponentBegin(const shared_any<Component>& component) override;
  bool OnExecComponentWait(const shared_any<Component>& component) override;
  bool OnExecComponentSuccess(const shared_any<Component>& component) override;
  bool OnExecComponentError(const shared_any<Component>& component, const std::exception& error) override;

  // Execution (execution.cpp). The install action, between the window's disabling of
  // its buttons and copying of its check marks into `selected` before, and its enabling
  // them again after: resets the return code, runs the supported components with this
  // driver as the callback and finishes (unless the run was cancelled meanwhile).
  // Errors are logged, shown and recorded as -1; none escapes. At the basic and silent
  // levels such an error also closes the window and ends the run, since nobody is there
  // to close it.
  void Install();
  // Before a component runs: its cabinets and its download. Throws "Error downloading
  // ..." when the download did not give its files.
  bool PrepareComponent(const shared_any<Component>& component);
  // Completion message and reboot question (not asked with /NoRestart or when the
  // restart is under way); false when a restart is needed. Throws
  // (a failure of the component) when the component already caused the last
  // kMaxRestartsInARow restarts in a row.
  bool ComponentSucceeded(const shared_any<Component>& component);
  // Continue-or-abort after a failure; true to go on.
  bool ComponentFailed(const shared_any<Component>& component, const std::exception& error);
  // Records the result, then closes, reloads or leaves the UI as it is. After a restart
  // request it writes the Run entry and restarts the machine; with /NoRestart, or when
  // the restart is under way already, it ends the run with 3010 or 1641 instead (the
  // first failure's code when there was one).
  void ExecutionFinished(int32_t result);
  // What the Run entry carries after this run's arguments and " /Reboot": the restart
  // chain, where the run was (this configuration's number and sequence, the keys of the
  // components not to run again) with the language chosen, the current folder and
  // every control value, each argument quoted so that it reads back exactly.
  std::wstring ContinuationArguments() const;

  // This configuration's result: 0, or the first failure since the last install action began.
  int32_t return_code = 0;
  // The first non-zero result of a finished configuration.
  int32_t run_return_code = 0;
  // Set when an error outside the components ended the run at the basic or silent level.
  bool end_run = false;
  // A close request (WM_CLOSE, what taskkill sends) cancelled the run: -2 is recorded,
  // the step under way stops, no further component or configuration runs, and the
  // install action finishes nothing (no completion message, complete command or restart).
  bool run_cancelled = false;
  // What the run knows about a restart, in one place: none; needed (a component asked
  // for one and it was agreed, or /NoRestart leaves it to the caller); under way (the
  // component's installer began it, 1641). Once set it stays: the run ends with it, the
  // Run entry written (see ExecutionFinished).
  RestartState restart = RestartNone;
  // The restart chain argument of the agreed reboot (see launcher.h), the component
  // that asked for it, and the keys of the components the continuation is not to run:
  // those before it and those not checked after it.
  std::wstring reboot_chain;
  shared_any<Component> reboot_component;
  std::wstring resume_keys;
  // This configuration's number among the run's, from 1 (Run counts them).
  unsigned configuration_number = 0;
  // This configuration goes on where a restart interrupted it: its listing leaves
  // unchecked what the restart entry names, until the install action begins.
  bool resuming = false;
  bool has_more = false;
  bool all_done = false;
  // LoadComponents turned this install into an uninstall.
  bool switched_to_uninstall = false;
  LcidType lcid_type = kLcidUser;
  shared_any<InstallConfiguration> configuration;
  // What the command line asked of every configuration (/Reboot, /CompleteCommandArgs,
  // the restart chain, /nosplash, the launcher), handed over by the entry.
  InstallerCommandLineInfo command_line;
  // Where the run's result is collected for /ResultFile, handed over by the entry; none
  // in a driver of its own (tests).
  RunResult* run_result = nullptr;
  // Set by RunDownloadConfiguration when the user cancelled the download it ran.
  bool download_cancelled = false;

  // The current configuration, or "Invalid configuration".
  InstallConfiguration& RequireConfiguration() const;

 private:
  // Handles the close requests queued for the window; whether the run is cancelled.
  bool Cancelled();
  // The value the session holds for a control, applied before its window is made.
  void ApplyControlValue(Control& control);

  InstallerWindow& window_;
};

// The run over every selected configuration, which hands each to Run.
#include "app/run_configurations.h"
