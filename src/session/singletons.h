// The process-wide singletons of the run's services: the log, the session state and the
// UI-level setting. They are created together, in this order, at the start of the run
// and released together, in the same order, at its end; each accessor hands out the one
// instance and throws when none exists. (The command line is a value the entry holds,
// the restart launcher part of it.)
#pragma once

class InstallerLog;
class InstallerSession;
class InstallUILevelSetting;

void CreateSingletons();
void ReleaseSingletons();

InstallerLog& Log();
InstallerSession& Session();
InstallUILevelSetting& UILevelSetting();
