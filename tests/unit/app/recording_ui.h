// A window-free InstallerWindow for the driver tests, with the driver that holds it: it
// records what the driver asks of its window as lines of text, answers message boxes
// from a script (the box's default when the script is used up), and runs its "modal" UI
// the way the main dialog does: LoadComponents, AddUserControls, AfterLoad, then
// whatever the user does, then CleanUp. The restart request is only recorded, never made.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/installer_ui.h"
#include "app/installer_window.h"
#include "config/control_checkbox.h"
#include "config/control_license.h"

class RecordingUI : public InstallerWindow {
 public:
  RecordingUI() : driver(*this) {}

  // The driver under test, with this as its window.
  InstallerUI driver;
  std::vector<std::wstring> events;
  // Answers of the message boxes, in order.
  std::deque<int> answers;
  // What the user does while the UI waits; without it the user cancels.
  std::function<void(RecordingUI&)> user;
  HINSTANCE instance = nullptr;
  bool splash_result = true;
  bool elevated = true;
  bool closed = false;
  bool quit = false;

  // The user's buttons.
  void PressInstall() {
    events.push_back(L"User install");
    driver.Install();
  }
  void Cancel() {
    events.push_back(L"User cancel");
    driver.RecordReturnCode(-2);
  }

  // The events that start with one of the prefixes.
  std::vector<std::wstring> Events(const std::vector<std::wstring>& prefixes) const {
    std::vector<std::wstring> result;
    for (const std::wstring& event : events) {
      for (const std::wstring& prefix : prefixes) {
        if (event.compare(0, prefix.size(), prefix) == 0) {
          result.push_back(event);
          break;
        }
      }
    }
    return result;
  }

  // A window that cannot fetch anything (and throws no std::exception).
  DownloadOutcome RunDownloadConfiguration(const shared_any<DownloadDialog>&) override {
    throw "RunDownloadConfiguration not implemented";
  }
  void ClearComponentsList() override { events.push_back(L"Clear"); }
  void AddComponent(const shared_any<Component>& component) override {
    events.push_back(L"Add " + component->ExpandedId() + (component->selected ? L" checked" : L" unchecked") +
                     (component->required ? L" disabled '" : L" enabled '") + component->list_text + L"'");
  }
  void EndComponentsList() override {}
  bool RunUI() override {
    closed = false;
    quit = false;
    driver.LoadComponents();
    driver.AddUserControls();
    driver.AfterLoad();
    if (!closed && !quit) {
      if (user) {
        user(*this);
      } else {
        Cancel();
      }
    }
    driver.CleanUp();
    return closed && !quit;
  }
  HINSTANCE GetInstanceHandle() override { return instance; }
  HWND GetWindowHandle() override { return nullptr; }
  void StartInstall() override {
    events.push_back(L"StartInstall");
    driver.Install();
  }
  void Close() override {
    events.push_back(L"Close");
    closed = true;
  }
  void ExtractCab(const std::wstring& component_id, bool show_dialog) override {
    events.push_back(L"ExtractCab '" + component_id + (show_dialog ? L"' shown" : L"' hidden"));
  }
  void AddControl(const shared_any<Control>& control) override {
    std::wstring text = L"Control " + control->ToString();
    if (control->type() == ControlTypeLicense) {
      text += L" file=" + static_cast<const ControlLicense&>(*control).license_file;
    } else if (control->type() == ControlTypeCheckBox) {
      text += static_cast<const ControlCheckBox&>(*control).checked ? L" checked" : L" unchecked";
    }
    events.push_back(text);
  }
  bool ShowSplashWindow(BitmapHandle bitmap, HWND) override {
    events.push_back(bitmap ? L"Splash" : L"Splash without bitmap");
    return splash_result;
  }
  // No control windows, no queued close requests, no wait window.
  void CollectValues() override {}
  void HandleCloseRequests() override {}
  void ShowWaitDialog(const shared_any<Component>&) override {}
  bool IsElevated() override { return elevated; }
  void RequestRestart() override {
    events.push_back(L"Restart");
    quit = true;
  }
  int ShowMessage(const std::wstring& text, unsigned type, int default_result) override {
    int answer = default_result;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    events.push_back(L"Box " + BoxKind(type) + L" '" + text + L"' default " + AnswerName(default_result) + L" -> " +
                     AnswerName(answer));
    return answer;
  }

  static std::wstring AnswerName(int answer) {
    switch (answer) {
      case IDYES:
        return L"Yes";
      case IDNO:
        return L"No";
      case IDOK:
        return L"OK";
      default:
        return std::to_wstring(answer);
    }
  }

 private:
  static std::wstring BoxKind(unsigned type) {
    std::wstring kind;
    switch (type & MB_ICONMASK) {
      case MB_ICONINFORMATION:
        kind = L"info";
        break;
      case MB_ICONQUESTION:
        kind = L"question";
        break;
      case MB_ICONEXCLAMATION:
        kind = L"exclamation";
        break;
      case MB_ICONERROR:
        kind = L"error";
        break;
      default:
        kind = L"plain";
    }
    return kind + ((type & MB_TYPEMASK) == MB_YESNO ? L" YesNo" : L" OK");
  }
};
