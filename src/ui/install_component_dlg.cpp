/*
 * Names the component at work and stays open while polling finds it executing. LoadComponent has
 * to come before the dialog is shown; each message is built from the wait text for the session's
 * sequence, first with the component's name and then with each status.
 */
#include "ui/install_component_dlg.h"

#include "config/component.h"
#include "config/install_configuration.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

InstallComponentDlg::InstallComponentDlg(HWND parent) : BusyDialog(parent) {}

InstallComponentDlg::~InstallComponentDlg() = default;

// Needs configuration_ to be set; both callers check it first.
std::wstring InstallComponentDlg::WaitTemplate() const {
  const std::wstring& text = Session().sequence == SequenceUninstall ? configuration_->uninstalling_component_wait
                                                                     : configuration_->installing_component_wait;
  return ExpandAllVariables(text);
}

bool InstallComponentDlg::OnInitDialog() {
  BusyDialog::OnInitDialog();
  std::wstring name = component_ ? component_->GetDisplayName() : std::wstring();
  window().SetText(name);
  if (!configuration_) ThrowError("Invalid configuration");
  SetMessageText(FillTemplate(WaitTemplate(), name));
  StartPolling();
  return true;
}

void InstallComponentDlg::OnStatus(const std::wstring& text) {
  if (configuration_) SetMessageText(FillTemplate(WaitTemplate(), text));
}

// Without a component the work counts as running.
bool InstallComponentDlg::IsWorkRunning() const { return !component_ || component_->IsExecuting(); }
