// Helpers of the driver tests: install configurations loaded from small XML documents
// through the real loaders, cmd components whose installed state is a registry key
// of the tests' own, and a fixture that removes that key and any restart entry.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/launcher.h"
#include "config/install_configuration.h"
#include "config/load_element.h"
#include "logged_test.h"
#include "platform/error.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"

const std::wstring kDriverKey = L"Software\\Corvane Tests\\Driver";

inline shared_any<InstallConfiguration> LoadInstall(const std::wstring& xml) {
  return LoadElement<InstallConfiguration>(WideToAnsi(xml));
}

inline std::wstring Config(const std::wstring& attributes, const std::wstring& children) {
  return L"<configuration type=\"install\" " + attributes + L">" + children + L"</configuration>";
}

// Installed while the test key has the subkey |id|.
inline std::wstring KeyCheck(const std::wstring& id) {
  return L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_CURRENT_USER\" path=\"" + kDriverKey + L"\\" +
         id + L"\" comparison=\"key_exists\"/>";
}

// A cmd component that ends with |code| in both sequences.
inline std::wstring Cmd(const std::wstring& id, int code, const std::wstring& extra = L"") {
  const std::wstring command = L"cmd /c exit " + std::to_wstring(code);
  return L"<component type=\"cmd\" id=\"" + id + L"\" display_name=\"" + id + L" name\" command=\"" + command +
         L"\" uninstall_command=\"" + command + L"\" " + extra + L">" + KeyCheck(id) + L"</component>";
}

// A cmd component that installs itself: it creates its own key.
inline std::wstring SelfInstalling(const std::wstring& id) {
  return L"<component type=\"cmd\" id=\"" + id + L"\" display_name=\"" + id +
         L" name\" command=\"cmd /c reg add &quot;HKCU\\" + kDriverKey + L"\\" + id + L"&quot; /f &gt;nul\">" +
         KeyCheck(id) + L"</component>";
}

inline void MarkInstalled(const std::wstring& id) {
  KeyHandle key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (kDriverKey + L"\\" + id).c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, key.receive(), nullptr));
}

inline bool RunEntryExists() {
  return RegistryValueExists(WowViewDefault, HKEY_LOCAL_MACHINE, kRunKeyPath, InstallerLauncher::RunEntryName());
}

class DriverTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    RegDeleteTreeW(HKEY_CURRENT_USER, kDriverKey.c_str());
    InstallerLauncher().RemoveRunEntry();
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kDriverKey.c_str());
    InstallerLauncher().RemoveRunEntry();
    LoggedTest::TearDown();
  }
  void SetLevel(InstallUILevel level) { UILevelSetting().command_line_level = level; }
};

// Whether every expected line appears in |lines|, in this order.
inline ::testing::AssertionResult ContainsInOrder(const std::vector<std::wstring>& lines,
                                                  const std::vector<std::wstring>& expected) {
  size_t next = 0;
  for (const std::wstring& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing \"" << WideToAnsi(expected[next]) << "\" in:\n" << Lines(lines);
}
