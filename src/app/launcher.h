// The program to register for the restart after a reboot, and its extra arguments.
#pragma once

#include <string>

class InstallerLauncher {
 public:
  std::wstring launcher_path;
  std::wstring launcher_args;
};
