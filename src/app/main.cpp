#include <windows.h>

#include <memory>

#include "app/application.h"
#include "config/config_file_manager.h"
#include "ui/corvane_dlg.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The main dialog is the window every normal run goes through.
  ConfigFileManager::SetInstallerUIFactory([] { return shared_any<InstallerUI>(std::make_shared<CCorvaneDlg>()); });
  CCorvaneApp app;
  app.InitInstance();
  return app.ExitInstance();
}
