// The five process-wide singletons. They are created together, in this order, at the
// start of the run and released together, in the same order, at its end; each
// accessor hands out the one instance and throws when none exists.
#pragma once

class InstallerCommandLineInfo;
class InstallerLauncher;
class InstallerLog;
class InstallerSession;
class InstallUILevelSetting;

void CreateSingletons();
void ReleaseSingletons();

InstallerCommandLineInfo& CommandLine();
InstallerLauncher& Launcher();
InstallerLog& Log();
InstallerSession& Session();
InstallUILevelSetting& UILevelSetting();
