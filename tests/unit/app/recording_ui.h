// A window-free InstallerUI for the driver tests: it records what the driver asks of
// the UI as lines of text, answers message boxes from a script (the box's default when
// the script is used up), and runs its "modal" UI the way the main dialog does:
// LoadComponents, AddUserControls, AfterLoad, then whatever the user does, then CleanUp.
// The restart request is only recorded, never made.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/installer_ui.h"
#include "config/control_browse.h"
#include "config/control_checkbox.h"
#include "config/control_edit.h"
#include "config/control_hyperlink.h"
#include "config/control_image.h"
#include "config/control_label.h"
#include "config/control_license.h"
#include "config/execute_callback.h"

class RecordingUI : public InstallerUI, public IExecuteCallback {
 public:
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
    Install(*this);
  }
  void Cancel() {
    events.push_back(L"User cancel");
    RecordReturnCode(-2);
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

  void ClearComponentsList() override { events.push_back(L"Clear"); }
  void AddComponent(const shared_any<Component>& component) override {
    events.push_back(L"Add " + component->ExpandedId() + (component->selected ? L" checked" : L" unchecked") +
                     (component->required ? L" disabled '" : L" enabled '") + component->list_text + L"'");
  }
  bool RunUI() override {
    closed = false;
    quit = false;
    LoadComponents();
    AddUserControls();
    AfterLoad();
    if (!closed && !quit) {
      if (user) {
        user(*this);
      } else {
        Cancel();
      }
    }
    CleanUp();
    return closed && !quit;
  }
  HINSTANCE GetInstanceHandle() override { return instance; }
  HWND GetWindowHandle() override { return nullptr; }
  void StartInstall() override {
    events.push_back(L"StartInstall");
    Install(*this);
  }
  void Close() override {
    events.push_back(L"Close");
    closed = true;
  }
  void ExtractCab(const std::wstring& component_id, bool show_dialog) override {
    events.push_back(L"ExtractCab '" + component_id + (show_dialog ? L"' shown" : L"' hidden"));
  }
  void AddControl(const shared_any<ControlImage>& control) override { Control(control->ToString()); }
  void AddControl(const shared_any<ControlHyperlink>& control) override { Control(control->ToString()); }
  void AddControl(const shared_any<ControlLicense>& control) override {
    Control(control->ToString() + L" file=" + control->license_file);
  }
  void AddControl(const shared_any<ControlBrowse>& control) override { Control(control->ToString()); }
  void AddControl(const shared_any<ControlEdit>& control) override { Control(control->ToString()); }
  void AddControl(const shared_any<ControlCheckBox>& control) override {
    Control(control->ToString() + (control->checked ? L" checked" : L" unchecked"));
  }
  void AddControl(const shared_any<ControlLabel>& control) override { Control(control->ToString()); }
  bool ShowSplashWindow(BitmapHandle bitmap, HWND) override {
    events.push_back(bitmap ? L"Splash" : L"Splash without bitmap");
    return splash_result;
  }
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

  // The main dialog's callback: it hands every decision to the driver.
  void OnExecBegin() override { ExtractCab(std::wstring(), configuration->show_cab_dialog); }
  bool OnExecComponentBegin(const shared_any<Component>& component) override { return PrepareComponent(component); }
  bool OnExecComponentWait(const shared_any<Component>&) override { return true; }
  bool OnExecComponentSuccess(const shared_any<Component>& component) override {
    return ComponentSucceeded(component);
  }
  bool OnExecComponentError(const shared_any<Component>& component, const std::exception& error) override {
    return ComponentFailed(component, error);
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
  void Control(const std::wstring& text) { events.push_back(L"Control " + text); }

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
