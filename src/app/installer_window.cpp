#include "app/installer_window.h"

#include "platform/os_info.h"
#include "platform/process.h"

InstallerWindow::~InstallerWindow() = default;

void InstallerWindow::RequestRestart() {
  RebootSystem();
  // Ends the modal run: RunUI gives false and no further configuration runs.
  PostQuitMessage(3010);
}

bool InstallerWindow::IsElevated() { return IsProcessElevated(); }
