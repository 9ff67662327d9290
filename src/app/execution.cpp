#include "app/execution.h"

#include <windows.h>

#include "app/installer_ui.h"
#include "app/launcher.h"
#include "config/components.h"
#include "config/download_dialog.h"
#include "config/execute_callback.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"

namespace {

// "<log folder>\<log base name>-<id>.log" beside Corvane's own log for an msi or msp
// component, while Corvane writes a log and the configuration keeps msi_log; else empty.
std::wstring InstallerLogPath(const InstallConfiguration& configuration, const Component& component) {
  const InstallerLog& log = Log();
  const std::wstring& file = log.file_name();
  if (!configuration.msi_log || !log.logging_enabled || file.empty() ||
      (component.type != ComponentTypeMsi && component.type != ComponentTypeMsp)) {
    return std::wstring();
  }
  std::wstring base = GetFileNamePart(file);
  const size_t extension = base.rfind(L'.');
  if (extension != std::wstring::npos) base.erase(extension);
  return Concat({GetDirectoryPart(file), base, "-", SafeFileName(component.ExpandedId()), ".log"});
}

}  // namespace

std::wstring FormatContinueQuestion(const std::wstring& format, const std::wstring& name) {
  return FillTemplate(format, name);
}

void InstallerUI::Install() {
  ResetReturnCode();
  // The check marks are the user's now.
  resuming = false;
  bool failed = true;
  try {
    const InstallConfiguration& current = RequireConfiguration();
    const Components components = current.GetSupportedComponents(lcid_type, Session().sequence);
    // With the user's check marks.
    if (run_result) run_result->List(components, Session().sequence == SequenceInstall);
    const int32_t result = components.Exec(this);
    if (restart != RestartNone) {
      // What the continuation is not to run again: what came before the component that
      // asked for the restart (its installed checks decide about it) and what is not
      // checked after it. The rest, and what fits the machine only after the restart,
      // the installed checks decide.
      bool pending = false;
      for (const shared_any<Component>& component : components) {
        pending = pending || component == reboot_component;
        if (pending && component->selected) continue;
        if (!resume_keys.empty()) resume_keys += L',';
        resume_keys += RebootChainKey(component->ExpandedId());
      }
    }
    if (!run_cancelled) ExecutionFinished(result);
    failed = false;
  } catch (const std::exception& error) {
    const std::wstring text = ErrorText(error);
    LogLine({"*** Failed to install one or more components: ", text});
    if (run_result) run_result->AddError(text);
    // After a close request nobody waits for an answer (an extraction it stopped ends here).
    if (!run_cancelled) window_.ShowMessage(text, MB_OK | MB_ICONERROR);
    RecordReturnCode(-1);
  } catch (...) {
    LogLine({"*** Failed to install one or more components"});
    if (run_result) run_result->AddError(L"Failed to install one or more components");
    window_.ShowMessage(L"Failed to install one or more components", MB_OK | MB_ICONERROR);
    RecordReturnCode(-1);
  }
  // Nobody is there to close the window after such an error: the run ends with it.
  if (failed && IsBasicOrSilent()) {
    end_run = true;
    window_.Close();
  }
}

bool InstallerUI::PrepareComponent(const shared_any<Component>& component) {
  const InstallConfiguration& current = RequireConfiguration();
  component->installer_log = InstallerLogPath(current, *component);
  download_cancelled = false;
  if (run_result) run_result->Started(*component);
  window_.ExtractCab(component->ExpandedId(), current.show_cab_dialog && component->show_cab_dialog);
  if (!component->downloaddialog) return true;
  // Its files' texts as the user's control values and the session now give them.
  component->downloaddialog->Prepare();
  if (RunDownloadConfiguration(component->downloaddialog)) return true;
  LogLine({"*** Component ", component->LogName(), ": ERROR ON DOWNLOAD"});
  ThrowError({"Error downloading ", component->LogName()});
}

bool InstallerUI::ComponentSucceeded(const shared_any<Component>& component) {
  const std::wstring& message =
      Session().sequence == SequenceInstall ? component->installcompletemessage : component->uninstallcompletemessage;
  if (!message.empty()) window_.ShowMessage(ExpandAllVariables(message), MB_OK | MB_ICONINFORMATION);
  if (!component->IsRebootRequired()) {
    if (run_result) run_result->Ended(*component, "success");
    return true;
  }
  const InstallConfiguration& current = RequireConfiguration();
  LogLine({"--- Component ", component->LogName(), ": REQUESTS REBOOT"});
  // A component that asks again right after the restarts it caused would restart the
  // machine for ever: past the bound it fails instead.
  const std::wstring key = RebootChainKey(component->ExpandedId());
  const unsigned in_a_row = command_line.reboot_chain_key == key ? command_line.reboot_chain_count : 0;
  if (in_a_row >= kMaxRestartsInARow) {
    ThrowError({"Component ", component->LogName(), " requests a reboot again after causing the last ",
                NumberText(in_a_row), " reboots in a row; not rebooting"});
  }
  if (run_result) run_result->Ended(*component, "restart");
  std::wstring text = ExpandAllVariables(component->reboot_required);
  if (text.empty()) text = ExpandAllVariables(current.reboot_required);
  const bool no_restart = command_line.no_restart;
  if (component->IsRestartUnderWay()) {
    // Nothing to ask: the machine restarts already.
    LogLine({"--- Component ", component->LogName(), ": REBOOT UNDER WAY"});
    restart = RestartUnderWay;
  } else if (current.must_reboot_required || component->must_reboot_required) {
    LogLine({"--- Component ", component->LogName(), ": REQUIRES REBOOT"});
    if (!no_restart) window_.ShowMessage(text, MB_OK | MB_ICONQUESTION, 0);
    restart = RestartNeeded;
  } else if (no_restart || window_.ShowMessage(text, MB_YESNO | MB_ICONQUESTION, IDYES) == IDYES) {
    restart = RestartNeeded;
  }
  if (restart != RestartNone) {
    LogLine({"--- Component ", component->LogName(), ": CAUSED A REBOOT"});
    reboot_chain = RebootChainArgument(in_a_row + 1, key);
    reboot_component = component;
    return false;
  }
  return true;
}

bool InstallerUI::ComponentFailed(const shared_any<Component>& component, const std::exception& error) {
  const std::wstring why = ErrorText(error);
  LogLine({"--- Component ", component->LogName(), " FAILED: ", why});
  if (run_result) run_result->Ended(*component, download_cancelled ? "cancelled" : "failed", why);
  const InstallConfiguration& current = RequireConfiguration();
  std::wstring format = ExpandAllVariables(component->failed_exec_command_continue);
  if (format.empty()) format = ExpandAllVariables(current.failed_exec_command_continue);
  const std::wstring question = FormatContinueQuestion(format, component->GetDisplayName());
  bool abort = true;
  if (question.empty()) {
    abort = !component->default_continue_on_error;
  } else if (component->allow_continue_on_error) {
    const int silent_answer = component->default_continue_on_error ? IDYES : IDNO;
    abort = window_.ShowMessage(question, MB_YESNO | MB_ICONEXCLAMATION, silent_answer) == IDNO;
  } else {
    window_.ShowMessage(question, MB_OK | MB_ICONEXCLAMATION);
  }
  if (abort) {
    LogLine({"--- Component ", component->LogName(), ": FAILED, ABORTING"});
    if (run_result) run_result->AddError(why);
    return false;
  }
  LogLine({"--- Component ", component->LogName(), ": FAILED, CONTINUE"});
  return true;
}

void InstallerUI::ExecutionFinished(int32_t result) {
  const InstallConfiguration& current = RequireConfiguration();
  if (result != 0) RecordReturnCode(result);
  if (restart != RestartNone) {
    command_line.launcher.WriteRunEntry(ExpandAllVariables(current.reboot_cmd), ContinuationArguments());
    if (restart == RestartNeeded && !command_line.no_restart) {
      // The restart may end the process before it ends by itself: the result goes first.
      if (run_result) run_result->Restarting(return_code, GetReturnCode());
      window_.RequestRestart();
      return;
    }
    // The restart is the caller's, or Windows Installer's: the run ends here and says so.
    if (restart == RestartUnderWay) {
      LogLine({"--- Restart under way (1641): not restarting again"});
      RecordReturnCode(ERROR_SUCCESS_REBOOT_INITIATED);
      if (run_result) run_result->restart_initiated = true;
    } else {
      LogLine({"--- Restart left to the caller (/NoRestart)"});
      RecordReturnCode(ERROR_SUCCESS_REBOOT_REQUIRED);
    }
    end_run = true;
    window_.Close();
    return;
  }
  if (IsBasicOrSilent()) {
    window_.Close();
    return;
  }
  if (result != 0) {
    if (current.auto_close_on_error) {
      LogLine({"*** Failed to install one or more components, closing (auto_close_on_error)."});
      window_.Close();
    } else if (current.reload_on_error) {
      LogLine({"*** Failed to install one or more components, reloading components (reload_on_error)."});
      LoadComponentsList();
    }
    return;
  }
  const bool all = LoadComponentsList();
  if (all || current.auto_close_if_installed) {
    RunCompleteCommand(true);
    window_.Close();
  }
}

std::wstring InstallerUI::ContinuationArguments() const {
  const InstallerSession& session = Session();
  std::wstring text = reboot_chain;
  AppendArgument(
      text, FormatString(L"/RebootResume:%u:%d:%ls:%d:%ls", configuration_number, static_cast<int>(session.sequence),
                         resume_keys.c_str(), session.language_id, session.language.c_str()));
  // Windows starts the Run entry in a folder of its own: relative paths of this run's
  // arguments and document mean the folder it was started in.
  AppendArgument(text, Concat({"/RebootDirectory:", GetCurrentDirectoryPath()}));
  // The values the user chose in the dialog, which this run's arguments do not hold.
  for (const auto& value : session.control_values)
    AppendArgument(text, Concat({"/ControlArgs:", value.first, ":", value.second}));
  return text;
}
