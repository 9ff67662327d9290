// The levels of user interface a run may have. The session layer keeps the one in force
// (session/ui_level_setting.h); the platform takes it as a parameter where it matters.
#pragma once

#include <cstdint>

// Of a fixed type: any number cast into it is a value (UILevelName reports it).
enum InstallUILevel : int32_t {
  InstallUILevelNotSet = 0,
  InstallUILevelFull = 1,
  InstallUILevelBasic = 2,
  InstallUILevelSilent = 3
};
