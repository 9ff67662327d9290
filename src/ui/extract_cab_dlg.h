// The progress dialog of an extraction of embedded cabinets (template 131): shows the
// configuration's cab dialog texts and the processor's status, and closes itself
// within a second after the worker has ended. Escape asks the worker to stop.
#pragma once

#include <string>

#include "platform/shared_any.h"
#include "transfer/extract_component.h"
#include "ui/busy_dialog.h"

class InstallConfiguration;

class ExtractCabDlg : public BusyDialog {
 public:
  explicit ExtractCabDlg(HWND parent = nullptr);
  ~ExtractCabDlg() override;

  // Handed over by the extraction request before the dialog is shown.
  void SetConfiguration(const shared_any<InstallConfiguration>& configuration) { configuration_ = configuration; }
  void SetProcessor(const shared_any<ExtractCabProcessor>& processor) { processor_ = processor; }

 protected:
  // Throws "Invalid configuration" when none was handed over.
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnStatus(const std::wstring& text) override;
  bool IsWorkRunning() const override;

 private:
  shared_any<InstallConfiguration> configuration_;
  shared_any<ExtractCabProcessor> processor_;
};

// Hands the configuration and the processor to |dialog|, points the processor's status
// at it, starts the processor, shows the dialog until the work ends, and then ends the
// processor, which throws the work's error here.
void RunExtractCabDialog(ExtractCabDlg& dialog, const shared_any<InstallConfiguration>& configuration,
                         const shared_any<ExtractCabProcessor>& processor);
// The extraction window of an extraction request: an ExtractCabDlg over |parent| with
// |configuration|'s cab texts, run by RunExtractCabDialog.
ExtractionWindow ExtractCabWindow(HWND parent, const shared_any<InstallConfiguration>& configuration);
