/*
 * Runs a cabinet extraction behind a modal busy dialog. RunExtractCabDialog ties the dialog to the
 * processor, starts the worker and enters the modal loop; status texts are posted to the dialog,
 * and polling asks IsWorkRunning whether to stay. Cancelling only raises a flag that the worker
 * has to notice.
 */
#include "ui/extract_cab_dlg.h"

#include "config/install_configuration.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/variables.h"
#include "transfer/extract_component.h"

ExtractCabDlg::ExtractCabDlg(HWND parent) : BusyDialog(parent) {}

ExtractCabDlg::~ExtractCabDlg() = default;

bool ExtractCabDlg::OnInitDialog() {
  BusyDialog::OnInitDialog();
  if (!configuration_) ThrowError("Invalid configuration");
  std::wstring caption = ExpandAllVariables(configuration_->cab_dialog_caption);
  window().SetText(caption);
  // The caption stands in for the status until OnStatus fills the same template with a real one.
  SetMessageText(FillTemplate(ExpandAllVariables(configuration_->cab_dialog_message), caption));
  StartPolling();
  return true;
}

void ExtractCabDlg::OnCancel() {
  if (processor_) processor_->cancelled = true;
}

void ExtractCabDlg::OnStatus(const std::wstring& text) {
  if (!configuration_) return;
  SetMessageText(FillTemplate(ExpandAllVariables(configuration_->cab_dialog_message), text));
}

bool ExtractCabDlg::IsWorkRunning() const { return !processor_ || processor_->IsRunning(); }

void RunExtractCabDialog(ExtractCabDlg& dialog, const shared_any<InstallConfiguration>& configuration,
                         const shared_any<ExtractCabProcessor>& processor) {
  dialog.SetConfiguration(configuration);
  dialog.SetProcessor(processor);
  // The receiver holds the dialog by reference, so both ways out wait for the worker and then
  // clear it.
  processor->SetStatusReceiver([&dialog](const std::wstring& text) { dialog.PostStatus(text); });
  processor->Start();
  try {
    dialog.DoModal();
  } catch (...) {
    // The worker must not outlive the run that started it.
    processor->cancelled = true;
    processor->Wait();
    processor->SetStatusReceiver(nullptr);
    throw;
  }
  processor->Wait();
  processor->SetStatusReceiver(nullptr);
  // Last, because it can throw the work's error.
  processor->End();
}

ExtractionWindow ExtractCabWindow(HWND parent, const shared_any<InstallConfiguration>& configuration) {
  return [parent, configuration](const shared_any<ExtractCabProcessor>& processor) {
    ExtractCabDlg dialog(parent);
    RunExtractCabDialog(dialog, configuration, processor);
  };
}
