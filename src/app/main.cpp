#include <windows.h>

#include "app/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  CCorvaneApp app;
  app.InitInstance();
  return app.ExitInstance();
}
