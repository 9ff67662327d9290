#include <windows.h>

#include <memory>

#include "app/application.h"
#include "app/cabinet_modes.h"
#include "config/config_file.h"
#include "config/config_file_manager.h"
#include "transfer/extract_component.h"
#include "ui/corvane_dlg.h"
#include "ui/extract_cab_dlg.h"
#include "ui/language_selector_dialog.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The main dialog is the window every normal run goes through.
  ConfigFileManager::SetInstallerUIFactory([] { return shared_any<InstallerUI>(std::make_shared<CCorvaneDlg>()); });
  ConfigFileManager::SetLanguageSelector([](const ConfigFile& document) {
    CLanguageSelectorDialog dialog(document);
    return static_cast<int>(dialog.DoModal());
  });
  SetExtractionDialog([](const shared_any<InstallConfiguration>& configuration,
                         const shared_any<ExtractCabProcessor>& processor,
                         ExtractCabProcessor::StatusReceiver& status) {
    ExtractCabDlg dialog;
    status = [&dialog](const std::wstring& text) { dialog.PostStatus(text); };
    RunExtractCabDialog(dialog, configuration, processor);
  });
  CCorvaneApp app;
  app.InitInstance();
  return app.ExitInstance();
}
