// The main dialog (template 102): one install configuration with its banner, message,
// component check list, operating-system line, other-info link, user-defined controls
// and the Install (or Uninstall), Skip and Cancel buttons. It is the installer
// driver's window (InstallerWindow): the driver asks it for what needs a window, and its
// own events (start, Install, Cancel, close requests, its end) go to the driver; at the
// basic and silent levels the driver starts and closes it by itself.
//
// Guarantees:
// - The Install, Skip and Cancel buttons are disabled exactly while an install runs.
// - Errors of an install are logged, shown and recorded as -1 by the driver; errors of
//   the initialisation end the modal run and are thrown by RunUI.
// - The windows and fonts of user-defined controls live until the window is destroyed.
// - A close request cancels the run (InstallerUI::CancelRun); one queued while no
//   window loop ran (a silent run waiting for a process) is seen between components
//   (HandleCloseRequests).
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/installer_window.h"
#include "config/control.h"
#include "config/position.h"
#include "platform/handles.h"
#include "ui/components_list.h"
#include "ui/control_value.h"
#include "ui/hyperlink_static.h"
#include "ui/install_component_dlg.h"
#include "ui/window.h"

// The driver's window first: the class overrides most of its functions, and only those
// of the other base need an adjusting entry point each (a thunk).
class CCorvaneDlg : public InstallerWindow, public Dialog {
 public:
  CCorvaneDlg();
  ~CCorvaneDlg() override;

  // InstallerWindow.
  DownloadOutcome RunDownloadConfiguration(const shared_any<DownloadDialog>& dialog) override;
  void ClearComponentsList() override;
  void AddComponent(const shared_any<Component>& component) override;
  void EndComponentsList() override;
  int ShowMessage(const std::wstring& text, unsigned type, int default_result) override;
  bool RunUI() override;
  HINSTANCE GetInstanceHandle() override;
  HWND GetWindowHandle() override { return hwnd(); }
  void StartInstall() override;
  void Close() override;
  void ExtractCab(const std::wstring& component_id, bool show_dialog) override;
  // Throws "Invalid control type: <n>" for a type it does not know.
  void AddControl(const shared_any<Control>& control) override;
  bool ShowSplashWindow(BitmapHandle bitmap, HWND parent) override;
  void CollectValues() override;
  void HandleCloseRequests() override;
  void ShowWaitDialog(const shared_any<Component>& component) override;

  const CComponentsList& components_list() const { return components_list_; }
  const std::map<std::wstring, ControlValue*>& control_values() const { return control_values_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnCancel() override;
  // A close request (WM_CLOSE, what taskkill sends, here or passed on by a progress
  // window) cancels the run at any level as Cancel does, also while an install runs:
  // the progress window over this one is asked to close, and the run stops there
  // (InstallerUI::CancelRun).
  bool OnClose() override;
  void OnDestroy() override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void OnInstall();
  void OnSkip();
  void ApplyPositions(const InstallConfiguration& current);
  void SetDefaultButton(const InstallConfiguration& current);
  void LoadBanner(const InstallConfiguration& current);
  // The font of a text control, kept in the fonts list.
  HFONT AddFont(const ControlText& control);
  // Keeps the control's window, whose value (when it has one) goes under |id| expanded.
  void AddWindow(std::unique_ptr<SubclassedWindow> window, const std::wstring& id = std::wstring(),
                 ControlValue* value = nullptr);
  // The window of a control whose value goes under its id, made by |create|.
  template <typename Model, typename ValueWindow>
  void AddValueWindow(const Model& control, std::unique_ptr<ValueWindow> (*create)(const Model&, HWND, HFONT));

  InstallComponentDlg install_component_dlg_;
  Button skip_;
  Button install_;
  Button cancel_;
  Window message_;
  CComponentsList components_list_;
  Window banner_;
  Window os_info_;
  CHyperlinkStatic other_info_;
  std::map<std::wstring, ControlValue*> control_values_;
  std::vector<FontHandle> fonts_;
  std::vector<std::unique_ptr<SubclassedWindow>> control_windows_;
  HICON icon_ = nullptr;
  BitmapHandle banner_bitmap_;
};

// Where a position changes a placement: every value that is not 0 replaces the
// rectangle's; a position of four zeros leaves it as it is.
RECT ApplyPosition(const RECT& placement, const Position& position);
