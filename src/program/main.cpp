// The program: the application with the windows of the user interface plugged in. Only
// this file sees every layer; below it, the application knows the windows through
// AppWindows alone.
#include <windows.h>

#include <memory>

#include "app/application.h"
#include "app/cabinet_modes.h"
#include "config/config_file.h"
#include "platform/dll_function.h"
#include "ui/corvane_dlg.h"
#include "ui/extract_cab_dlg.h"
#include "ui/language_selector_dialog.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // setup.exe runs elevated from a folder anyone may have written to: before anything
  // can load a DLL, the search is limited to the system folder.
  LimitDllSearchToSystemFolder();
  AppWindows windows;
  // The main dialog is the window every normal run goes through.
  windows.main_window = [] { return std::unique_ptr<InstallerWindow>(new CCorvaneDlg()); };
  windows.language_selector = [](const ConfigFile& document) {
    CLanguageSelectorDialog dialog(document);
    return static_cast<int>(dialog.DoModal());
  };
  windows.extraction_window = [](const shared_any<InstallConfiguration>& configuration) {
    return ExtractCabWindow(nullptr, configuration);
  };
  CCorvaneApp app(std::move(windows));
  app.InitInstance();
  return app.ExitInstance();
}
