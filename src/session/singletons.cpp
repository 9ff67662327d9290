/*
 * Keeps the run's shared services in file-level handles that CreateSingletons fills and
 * ReleaseSingletons empties. The accessors go through Instance, which tests the handle on every
 * call, so use outside that span gives an error that names the service.
 */
#include "session/singletons.h"

#include "platform/error.h"
#include "platform/shared_any.h"
#include "session/log.h"
#include "session/session.h"
#include "session/ui_level_setting.h"

namespace {

shared_any<InstallerLog> g_log;
shared_any<InstallerSession> g_session;
shared_any<InstallUILevelSetting> g_ui_level;

template <typename T>
T& Instance(const shared_any<T>& handle, const wchar_t* name) {
  if (!handle) ThrowError({"The ", name, " singleton does not exist"});
  return *handle;
}

}  // namespace

void CreateSingletons() {
  g_log = MakeShared<InstallerLog>();
  g_session = MakeShared<InstallerSession>();
  g_ui_level = MakeShared<InstallUILevelSetting>();
}

void ReleaseSingletons() {
  // From here on LogLine throws, so nothing the later resets destroy may log.
  g_log.reset();
  g_session.reset();
  g_ui_level.reset();
}

InstallerLog& Log() { return Instance(g_log, L"InstallerLog"); }
InstallerSession& Session() { return Instance(g_session, L"InstallerSession"); }
InstallUILevelSetting& UILevelSetting() { return Instance(g_ui_level, L"InstallUILevelSetting"); }
