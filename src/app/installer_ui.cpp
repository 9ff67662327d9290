#include "app/installer_ui.h"

#include <map>

#include "config/components.h"
#include "config/control_browse.h"
#include "config/control_checkbox.h"
#include "config/control_edit.h"
#include "config/control_license.h"
#include "config/download_dialog.h"
#include "config/process_component.h"
#include "platform/bitmap.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/resource_data.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"

namespace {

bool IsInstall() { return Session().sequence == SequenceInstall; }

// The control value of the session for the expanded id, looked up without adding one.
bool FindControlValue(const std::wstring& id, std::wstring& value) {
  const std::map<std::wstring, std::wstring>& values = Session().control_values;
  auto found = values.find(ExpandAllVariables(id));
  if (found == values.end()) return false;
  value = found->second;
  return true;
}

// A value given for the control becomes its text, shown as it is.
void TakeTextValue(ControlText& control, const std::wstring& id) {
  std::wstring value;
  if (!FindControlValue(id, value)) return;
  control.text = value;
  control.text_is_value = true;
}

}  // namespace

InstallerUI::InstallerUI(InstallerWindow& window) : window_(window) { window.driver_ = this; }

InstallerUI::~InstallerUI() = default;

InstallConfiguration& InstallerUI::RequireConfiguration() const {
  if (!configuration) ThrowError("Invalid configuration");
  return *configuration;
}

bool InstallerUI::Run(LcidType type, const shared_any<InstallConfiguration>& run_configuration, bool more) {
  // The configurations before the one a restart interrupted finished before it. The
  // last one always runs, so that a continuation always removes its Run entry.
  const unsigned resume = command_line.resume_configuration;
  if (++configuration_number < resume && more) {
    LogLine({"--- Configuration ", NumberText(configuration_number), " finished before the restart, skipping"});
    return true;
  }
  command_line.launcher.RemoveRunEntry();
  configuration = run_configuration;
  lcid_type = type;
  has_more = more;
  const InstallSequence run_sequence = Session().sequence;
  resuming = configuration_number == resume;
  if (resuming) Session().sequence = command_line.resume_sequence;
  const InstallConfiguration& current = RequireConfiguration();
  if (!current.supports_install && !current.supports_uninstall) {
    ThrowError("Configuration supports neither install nor uninstall.");
  }
  if (Session().sequence == SequenceUninstall && !current.supports_uninstall) {
    ThrowError("Configuration doesn't support uninstall.");
  }
  if (Session().sequence == SequenceInstall && !current.supports_install) {
    ThrowError("Configuration doesn't support install.");
  }
  // #CABPATH is this configuration's folder, the one its extraction and clean-up use.
  Session().cab_path = current.cab_folder;
  // Each configuration's own result starts afresh; the run keeps the first failure.
  return_code = 0;
  end_run = false;
  // Expanded once, as the dialog shows it.
  const std::wstring caption = ExpandAllVariables(current.dialog_caption);
  if (run_result) run_result->BeginConfiguration(caption);
  bool go_on = false;
  if (current.requires_elevation && !window_.IsElevated()) {
    // Refused before anything is shown or changed, rather than letting each package fail
    // (msiexec with 1625 or 1603); no later configuration runs either.
    const std::wstring text = Concat({kElevationRequiredText});
    LogLine({"*** ", text});
    if (run_result) run_result->AddError(text);
    window_.ShowMessage(text, MB_OK | MB_ICONERROR, IDOK);
    return_code = kElevationRequiredCode;
  } else {
    ShowSplash();
    go_on = window_.RunUI() && !end_run;
  }
  // The sequence this configuration switched to, or continued in after a restart, was
  // its own: the next configuration starts from the run's again rather than removing
  // anything unasked.
  Session().sequence = run_sequence;
  switched_to_uninstall = false;
  resuming = false;
  LogLine({"--- Configuration '", caption, "' finished, return code=", NumberText(return_code)});
  if (run_return_code == 0) run_return_code = return_code;
  if (run_result) run_result->EndConfiguration(return_code);
  return go_on;
}

int32_t InstallerUI::GetReturnCode() const { return run_return_code != 0 ? run_return_code : return_code; }

bool InstallerUI::RunDownloadConfiguration(const shared_any<DownloadDialog>& dialog) {
  if (!dialog->IsRequired()) {
    LogLine({"*** Component '", dialog->owner_name(), "': SKIPPING DOWNLOAD/COPY"});
    return true;
  }
  const DownloadOutcome outcome = window_.RunDownloadConfiguration(dialog);
  download_cancelled = outcome == DownloadCancelled;
  return outcome == DownloadComplete;
}

// Under /reboot only auto_continue_on_reboot counts and auto_start is ignored: with auto_start set
// and the other flag clear, a full UI run does not start by itself. At the basic and silent levels
// the answer is true in either case.
bool InstallerUI::IsAutoStart(const shared_any<InstallConfiguration>& candidate) {
  if (!candidate) ThrowError("Invalid configuration");
  const std::wstring sequence = SequenceName(Session().sequence);
  bool result = false;
  if (IsBasicOrSilent()) {
    LogLine({"Silent mode: automatically starting ", sequence});
    result = true;
  }
  if (command_line.reboot) {
    if (candidate->auto_continue_on_reboot) {
      LogLine({"Reboot defines auto-start: automatically starting ", sequence});
      result = true;
    }
  } else if (candidate->auto_start) {
    LogLine({"Configuration defines auto-start: automatically starting ", sequence});
    result = true;
  }
  return result;
}

void InstallerUI::RecordReturnCode(int32_t code) {
  // Zero means that nothing has failed yet, so the first other code stays: 0, 3, -1 leaves 3.
  // Install clears it before each attempt.
  if (return_code == 0) return_code = code;
}

void InstallerUI::ResetReturnCode() { return_code = 0; }

bool InstallerUI::LoadComponentsList() {
  const InstallConfiguration& current = RequireConfiguration();
  bool all = true;
  const bool install = IsInstall();
  const Components components = current.GetSupportedComponents(lcid_type, Session().sequence);
  // Evaluated first: a check that fails leaves the window's list as it was.
  Components shown;
  for (const shared_any<Component>& component : components) {
    component->selected = true;
    const bool installed = component->IsInstalled();
    component->installed = installed;
    const std::wstring name = component->GetDisplayName();
    LogLine({"-- ", component->ExpandedId(), " (", name, "): ", (installed ? L"INSTALLED" : L"NOT INSTALLED")});
    // Already in the target state: nothing to run; after a restart, neither has what ran
    // before it or what the user had not checked.
    if (install == installed || (resuming && command_line.resume_components.find(
                                                 RebootChainKey(component->ExpandedId())) != std::wstring::npos)) {
      component->selected = false;
    }
    all = all && (install ? installed : !installed);
    const std::wstring& own_status = installed ? component->status_installed : component->status_notinstalled;
    const std::wstring& configuration_status = installed ? current.status_installed : current.status_notinstalled;
    component->list_text =
        Concat({name, " ", ExpandAllVariables(own_status.empty() ? configuration_status : own_status)});
    const bool required = install ? component->required_install : component->required_uninstall;
    // A hidden component keeps its flags: it still runs when it is checked.
    if ((install && !current.dialog_show_installed && installed) ||
        (!install && !current.dialog_show_uninstalled && !installed) || (!current.dialog_show_required && required)) {
      continue;
    }
    component->selected =
        component->selected && (install ? component->selected_install : component->selected_uninstall);
    component->required = required || (install ? installed : !installed);
    shown.push_back(component);
  }
  window_.ClearComponentsList();
  for (const shared_any<Component>& component : shown) window_.AddComponent(component);
  window_.EndComponentsList();
  if (run_result) run_result->List(components, install);
  return all;
}

void InstallerUI::RunCompleteCommand(bool executed) {
  LogLine({"--- Complete Command"});
  const InstallConfiguration& current = RequireConfiguration();
  const bool install = IsInstall();
  std::wstring message =
      ExpandAllVariables(install ? current.installation_completed : current.uninstallation_completed);
  const std::wstring& none = install ? current.installation_none : current.uninstallation_none;
  if (!executed && !none.empty()) message = ExpandAllVariables(none);
  if (!message.empty()) window_.ShowMessage(message, MB_OK | MB_ICONINFORMATION);

  std::wstring command = current.complete_command.Expand();
  const std::wstring& arguments = command_line.complete_command_args;
  if (command.empty()) {
    // The arguments alone are no program to run.
    if (!arguments.empty()) LogLine({"No complete command, ignoring complete command arguments: ", arguments});
    return;
  }
  // The command is expanded already; the arguments are command-line text, which may
  // name environment variables as before.
  if (!arguments.empty()) command.append(L" ").append(ExpandEnvironmentVariables(arguments));
  if (current.wait_for_complete_command) {
    LogLine({"Executing complete command: ", command});
    RunAndWait(command, FindLoggedProgram(command));
  } else {
    LogLine({"Detaching complete command: ", command});
    RunDetached(command, FindLoggedProgram(command));
  }
}

void InstallerUI::ShowSplash() {
  if (!command_line.show_splash || !IsNotSilent()) return;
  HINSTANCE instance = window_.GetInstanceHandle();
  if (!ResourceExists(instance, L"RES_SPLASH", L"CUSTOM")) return;
  BitmapHandle bitmap = LoadBitmapData(LoadResourceData(instance, L"CUSTOM", L"RES_SPLASH"));
  if (!window_.ShowSplashWindow(std::move(bitmap), window_.GetWindowHandle())) {
    ThrowError("Error loading splash screen.");
  }
}

// Has to run before AfterLoad, which reads all_done and switched_to_uninstall. If everything is
// installed, the configuration supports uninstall and a user is present, the session turns to
// uninstall and the list is loaded again, now measured against the opposite target state.
void InstallerUI::LoadComponents() {
  switched_to_uninstall = false;
  all_done = LoadComponentsList();
  const InstallConfiguration& current = RequireConfiguration();
  if (Session().sequence == SequenceInstall && all_done && current.supports_uninstall) {
    // Deployment tools apply an install again to make sure it is there: without a person
    // to choose Uninstall, only /x removes anything.
    if (IsBasicOrSilent()) {
      LogLine({"All components installed, nothing to do."});
      return;
    }
    LogLine({"All components installed, switching to uninstall."});
    Session().sequence = SequenceUninstall;
    switched_to_uninstall = true;
    all_done = LoadComponentsList();
    if (all_done) {
      LogLine({"All components uninstalled, nothing to do."});
      // Nothing can be removed, for example because the uninstall set is empty. The sequence goes
      // back to install while all_done stays true, so AfterLoad treats the run as a completed
      // install.
      Session().sequence = SequenceInstall;
      switched_to_uninstall = false;
    }
  }
}

void InstallerUI::AddUserControls() {
  const InstallConfiguration& current = RequireConfiguration();
  for (const shared_any<Control>& control : current.controls) {
    if (!control->IsDisplayed()) {
      LogLine({"-- Skipping ", control->ToString(), ", hidden"});
      continue;
    }
    LogLine({"-- Adding ", control->ToString()});
    ApplyControlValue(*control);
    window_.AddControl(control);
  }
}

void InstallerUI::ApplyControlValue(Control& control) {
  std::wstring value;
  // Each control class sets its type in its constructor: the type names the class.
  switch (control.type()) {
    case ControlTypeEdit: {
      auto& edit = static_cast<ControlEdit&>(control);
      TakeTextValue(edit, edit.id);
      break;
    }
    case ControlTypeBrowse: {
      auto& browse = static_cast<ControlBrowse&>(control);
      TakeTextValue(browse, browse.id);
      break;
    }
    case ControlTypeCheckBox: {
      auto& box = static_cast<ControlCheckBox&>(control);
      if (!FindControlValue(box.id, value)) break;
      const std::wstring checked = ExpandAllVariables(box.checked_value);
      const std::wstring unchecked = ExpandAllVariables(box.unchecked_value);
      if (value == checked) {
        box.checked = true;
      } else if (value == unchecked) {
        box.checked = false;
      } else {
        ThrowError({"Invalid ", ExpandAllVariables(box.id), " value '", value, "', should be one of '", checked,
                    "' or '", unchecked, "'"});
      }
      break;
    }
    case ControlTypeLicense: {
      auto& license = static_cast<ControlLicense&>(control);
      const std::wstring resource = ExpandAllVariables(license.resource_id);
      const ByteBuffer data = LoadResourceData(window_.GetInstanceHandle(), L"CUSTOM", resource);
      // Only the file name is taken, so the license always lands in the cab folder.
      const std::wstring target =
          CombinePath(Session().GetCabPath(false), GetFileNamePart(ExpandAllVariables(license.license_file)));
      LogLine({"Extracting license '", resource, "' to ", target});
      WriteWholeFile(target, data);
      license.license_file = target;
      // Accepted before a restart: the continuation need not ask again.
      if (FindControlValue(license.resource_id, value)) license.accepted = value == L"1";
      break;
    }
    default:
      break;
  }
}

void InstallerUI::AfterLoad() {
  const InstallConfiguration& current = RequireConfiguration();
  const InstallSequence sequence = Session().sequence;
  if (sequence == SequenceInstall && all_done && current.supports_install) {
    if (!current.auto_close_if_installed && GetUILevel() == InstallUILevelFull) return;
    if (!current.complete_command.empty()) {
      window_.ExtractCab(std::wstring(), current.show_cab_dialog);
    }
    RunCompleteCommand(false);
    window_.Close();
  } else if (sequence == SequenceUninstall && all_done && current.supports_uninstall) {
    window_.Close();
  } else if (switched_to_uninstall) {
    // The dialog offers the removal; starting it is the user's choice, whatever auto_start says.
    LogLine({"Uninstall offered, waiting for the user"});
  } else if (IsAutoStart(configuration)) {
    window_.StartInstall();
  }
}

namespace {

// A folder this run made goes with its content; from one that was there before, only
// what this run extracted into it is removed, and the folder itself stays.
void CleanUpCabFolder(const std::wstring& folder, CreatedPaths& created) {
  if (folder.empty() || !DirectoryExists(folder)) return;
  if (created.IsCreated(folder)) {
    LogLine({"Deleting temporary folder: ", folder});
    created.DeleteFolder(folder);
    return;
  }
  LogLine({"Keeping folder ", folder, ": it existed before this run; deleting only what this run extracted into it"});
  for (const std::wstring& kept : created.RemoveContent(folder)) {
    LogLine(
        {"-- Kept ", kept, (DirectoryExists(kept) ? L": the folder is not empty" : L": it existed before this run")});
  }
}

}  // namespace

void InstallerUI::CleanUp() {
  try {
    const InstallConfiguration& current = RequireConfiguration();
    if (current.cab_path_autodelete) {
      InstallerSession& session = Session();
      // The configuration's folder, as its extraction used it.
      const std::wstring own = session.GetCabPath(true);
      const std::wstring folder = current.cab_folder.empty() ? own : current.cab_folder;
      CleanUpCabFolder(folder, session.created_paths);
      // License files always go to the run's own folder, whatever cab_path says.
      if (folder != own) CleanUpCabFolder(own, session.created_paths);
    }
  } catch (const std::exception& error) {
    // The window is going away: report, but let the run end normally.
    try {
      const std::wstring text = ErrorText(error);
      LogLine({"Error terminating Corvane: ", text});
      window_.ShowMessage(text, MB_OK | MB_ICONERROR);
    } catch (...) {
    }
  } catch (...) {
  }
}

bool InstallerUI::CancelRun() {
  if (run_cancelled) return false;
  run_cancelled = true;
  LogLine({"*** Run CANCELED by a close request"});
  RecordReturnCode(-2);
  return true;
}

bool InstallerUI::Cancelled() {
  window_.HandleCloseRequests();
  return run_cancelled;
}

void InstallerUI::OnExecBegin() {
  window_.CollectValues();
  window_.ExtractCab(std::wstring(), RequireConfiguration().show_cab_dialog);
}

bool InstallerUI::OnExecComponentBegin(const shared_any<Component>& component) {
  return !Cancelled() && PrepareComponent(component);
}

bool InstallerUI::OnExecComponentWait(const shared_any<Component>& component) {
  if (!IsNotSilent()) return true;
  const InstallConfiguration& current = RequireConfiguration();
  if (current.show_progress_dialog && component->show_progress_dialog) {
    window_.ShowWaitDialog(component);
    LogLine({"--- Component ", component->LogName(), ": DIALOG CLOSED"});
  }
  return true;
}

bool InstallerUI::OnExecComponentSuccess(const shared_any<Component>& component) {
  return !Cancelled() && ComponentSucceeded(component);
}

bool InstallerUI::OnExecComponentError(const shared_any<Component>& component, const std::exception& error) {
  return !Cancelled() && ComponentFailed(component, error);
}
