// The main dialog (template 102): one install configuration with its banner, message,
// component check list, operating-system line, other-info link, user-defined controls
// and the Install (or Uninstall), Skip and Cancel buttons. It is the installer
// driver's window (InstallerUI) and the run loop's callback (IExecuteCallback); at the
// basic and silent levels the driver starts and closes it by itself.
//
// Guarantees:
// - The Install, Skip and Cancel buttons are disabled exactly while an install runs.
// - Errors of an install are logged, shown and recorded as -1 by the driver; errors of
//   the initialisation end the modal run and are thrown by RunUI.
// - The windows and fonts of user-defined controls live until the window is destroyed.
// - A close request cancels the run (InstallerUI::run_cancelled); one queued while no
//   window loop ran (a silent run waiting for a process) is seen between components.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/installer_ui.h"
#include "config/execute_callback.h"
#include "config/position.h"
#include "platform/handles.h"
#include "ui/components_list.h"
#include "ui/control_value.h"
#include "ui/hyperlink_static.h"
#include "ui/install_component_dlg.h"
#include "ui/window.h"

// The driver's interface first: the class overrides most of its functions, and only
// those of the other bases need an adjusting entry point each (a thunk).
class CCorvaneDlg : public InstallerUI, public Dialog, public IExecuteCallback {
 public:
  CCorvaneDlg();
  ~CCorvaneDlg() override;

  // InstallerUI.
  bool RunDownloadConfiguration(const shared_any<DownloadDialog>& dialog) override;
  void ClearComponentsList() override;
  void AddComponent(const shared_any<Component>& component) override;
  bool LoadComponentsList() override;
  bool RunUI() override;
  HINSTANCE GetInstanceHandle() override;
  HWND GetWindowHandle() override { return hwnd(); }
  void StartInstall() override;
  void Close() override;
  void ExtractCab(const std::wstring& component_id, bool show_dialog) override;
  void AddControl(const shared_any<ControlImage>& control) override;
  void AddControl(const shared_any<ControlHyperlink>& control) override;
  void AddControl(const shared_any<ControlLicense>& control) override;
  void AddControl(const shared_any<ControlBrowse>& control) override;
  void AddControl(const shared_any<ControlEdit>& control) override;
  void AddControl(const shared_any<ControlCheckBox>& control) override;
  void AddControl(const shared_any<ControlLabel>& control) override;
  bool ShowSplashWindow(BitmapHandle bitmap, HWND parent) override;

  // IExecuteCallback.
  void OnExecBegin() override;
  bool OnExecComponentBegin(const shared_any<Component>& component) override;
  bool OnExecComponentWait(const shared_any<Component>& component) override;
  bool OnExecComponentSuccess(const shared_any<Component>& component) override;
  bool OnExecComponentError(const shared_any<Component>& component, const std::exception& error) override;

  const CComponentsList& components_list() const { return components_list_; }
  const std::map<std::wstring, ControlValue*>& control_values() const { return control_values_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnCancel() override;
  // A close request (WM_CLOSE, what taskkill sends, here or passed on by a progress
  // window) cancels the run at any level as Cancel does, also while an install runs:
  // the progress window over this one is asked to close, and the run stops there.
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
  void AddValue(const std::wstring& id, ControlValue* value);
  void CollectValues();
  // Handles the close requests queued for the thread's windows; whether the run is cancelled.
  bool Cancelled();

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
