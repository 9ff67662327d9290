// Driving real dialogs from a second thread of the test, as a user would: wait for a
// window of the UI thread, read its texts, press its buttons, answer message boxes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"

namespace ui_test {

inline std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &copied);
  return buffer;
}

inline std::wstring ItemText(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }

inline bool ItemEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Posts the click of a button, as BM_CLICK would deliver it.
inline void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeout = 10000) {
  DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeout) return false;
    Sleep(20);
  }
  return true;
}

inline BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM param) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (IsWindowVisible(hwnd) && std::wstring(name) == L"#32770") {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  }
  return TRUE;
}

// The visible dialog windows (#32770) of a thread, in z order.
inline std::vector<HWND> DialogsOf(DWORD thread) {
  std::vector<HWND> found;
  EnumThreadWindows(thread, CollectDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The first visible dialog of |thread| whose caption is |caption|, or null after the time-out.
inline HWND WaitForDialog(DWORD thread, const std::wstring& caption, DWORD timeout = 10000) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND hwnd : DialogsOf(thread)) {
          if (TextOf(hwnd) == caption) {
            found = hwnd;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

// The texts of a message box's static controls joined by line breaks.
inline std::wstring MessageBoxText(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (std::wstring(name) == L"Static") text += TextOf(child);
  }
  return text;
}

// Runs a script on a second thread while the test's thread shows a modal dialog;
// the destructor joins it.
class Driver {
 public:
  explicit Driver(std::function<void(DWORD ui_thread)> script)
      : thread_([script, ui = GetCurrentThreadId()] { script(ui); }) {}
  ~Driver() { thread_.join(); }

 private:
  std::thread thread_;
};

// Singletons and a log file of the test's own, removed at the end.
class TestSession {
 public:
  TestSession() {
    CreateSingletons();
    log_file_ = CreateTemporaryFile();
    Log().SetLogFile(log_file_);
    Log().logging_enabled = true;
  }
  ~TestSession() {
    ReleaseSingletons();
    DeleteFileW(log_file_.c_str());
  }
  // The log so far; the log keeps its file open, so it is read with sharing.
  std::wstring LogText() const {
    FileHandle file(CreateFileW(log_file_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (file && ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) text.append(buffer, read);
    return AnsiToWide(text);
  }

 private:
  std::wstring log_file_;
};

}  // namespace ui_test
