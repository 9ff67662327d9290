#include "session/singletons.h"

#include "app/command_line.h"
#include "app/launcher.h"
#include "platform/error.h"
#include "platform/shared_any.h"
#include "session/log.h"
#include "session/session.h"
#include "session/ui_level_setting.h"

namespace {

shared_any<InstallerCommandLineInfo> g_command_line;
shared_any<InstallerLauncher> g_launcher;
shared_any<InstallerLog> g_log;
shared_any<InstallerSession> g_session;
shared_any<InstallUILevelSetting> g_ui_level;

template <typename T>
T& Instance(const shared_any<T>& handle, const wchar_t* name) {
  if (!handle) ThrowError(std::wstring(L"The ") + name + L" singleton does not exist");
  return *handle;
}

}  // namespace

void CreateSingletons() {
  g_command_line = std::make_shared<InstallerCommandLineInfo>();
  g_launcher = std::make_shared<InstallerLauncher>();
  g_log = std::make_shared<InstallerLog>();
  g_session = std::make_shared<InstallerSession>();
  g_ui_level = std::make_shared<InstallUILevelSetting>();
}

void ReleaseSingletons() {
  g_command_line.reset();
  g_launcher.reset();
  g_log.reset();
  g_session.reset();
  g_ui_level.reset();
}

InstallerCommandLineInfo& CommandLine() { return Instance(g_command_line, L"InstallerCommandLineInfo"); }
InstallerLauncher& Launcher() { return Instance(g_launcher, L"InstallerLauncher"); }
InstallerLog& Log() { return Instance(g_log, L"InstallerLog"); }
InstallerSession& Session() { return Instance(g_session, L"InstallerSession"); }
InstallUILevelSetting& UILevelSetting() { return Instance(g_ui_level, L"InstallUILevelSetting"); }
