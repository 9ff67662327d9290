// The installer driver's window: everything the driver (InstallerUI) needs a window for,
// which the user interface implements (the main dialog does) and the driver holds. Calls
// go from the driver to the window; the window's own events (its start, Install, Cancel,
// a close request, its end) go to the driver that took it (driver()).
// Every operation runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/handles.h"
#include "platform/shared_any.h"

class Component;
class Control;
class DownloadDialog;
class InstallerUI;

// How the progress window of a download dialog ended.
enum DownloadOutcome : int32_t { DownloadComplete = 0, DownloadFailed = 1, DownloadCancelled = 2 };

class InstallerWindow {
 public:
  InstallerWindow() = default;
  InstallerWindow(const InstallerWindow&) = delete;
  InstallerWindow& operator=(const InstallerWindow&) = delete;
  virtual ~InstallerWindow();

  // Fetches the files of a download dialog that needs something, in its progress window.
  virtual DownloadOutcome RunDownloadConfiguration(const shared_any<DownloadDialog>& dialog) = 0;
  // The component list: emptied, then each shown component added with its `selected`
  // (check mark), `required` (disabled) and `list_text`, then complete (drawn once).
  virtual void ClearComponentsList() = 0;
  virtual void AddComponent(const shared_any<Component>& component) = 0;
  virtual void EndComponentsList() = 0;
  // The message box at the UI level in force; |default_result| is the answer when no
  // box is shown or a box closes by itself.
  virtual int ShowMessage(const std::wstring& text, unsigned type, int default_result = 0) = 0;
  // Runs the window modally; true when it ended with OK.
  virtual bool RunUI() = 0;
  virtual HINSTANCE GetInstanceHandle() = 0;
  virtual HWND GetWindowHandle() = 0;
  // Begins the install action as if the user had pressed the install button.
  virtual void StartInstall() = 0;
  // Ends the window with OK.
  virtual void Close() = 0;
  // Extracts the embedded cabinets of the component (empty id: of the configuration).
  virtual void ExtractCab(const std::wstring& component_id, bool show_dialog) = 0;
  // Makes the window of one user-defined control; its type decides which.
  virtual void AddControl(const shared_any<Control>& control) = 0;
  // The splash window over |parent|; false when it cannot be shown.
  virtual bool ShowSplashWindow(BitmapHandle bitmap, HWND parent) = 0;
  // Puts the values of the user-defined controls' windows into the session.
  virtual void CollectValues() = 0;
  // Handles the close requests queued while no window loop ran (a silent run waiting
  // for a process); one cancels the run through the driver.
  virtual void HandleCloseRequests() = 0;
  // Shows the wait window while the component's process runs; it closes when the
  // process ends.
  virtual void ShowWaitDialog(const shared_any<Component>& component) = 0;
  // The restart request and the quit message 3010 that ends the modal run
  // (RebootSystem, PostQuitMessage). A test double must replace it: under Wine the
  // request ends every process of the prefix.
  virtual void RequestRestart();
  // Whether the run has administrator rights (IsProcessElevated). Under Wine every
  // process is elevated: a test double poses the other answer.
  virtual bool IsElevated();

 protected:
  // The driver that took this window; only while one did.
  InstallerUI& driver() const { return *driver_; }

 private:
  friend class InstallerUI;
  InstallerUI* driver_ = nullptr;
};
