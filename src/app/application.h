// The application object: the whole run happens in InitInstance, inside the modal
// windows it opens; ExitInstance writes the finish line and gives the exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/cabinet_modes.h"
#include "app/command_line.h"
#include "app/run_result.h"
#include "config/config_file_manager.h"
#include "platform/handles.h"
#include "platform/shared_any.h"

class InstallerUI;
class InstallerWindow;

// The windows of the user interface, which the program hands to the application: the
// layers below it know none of them. Each may be unset, as in a build without windows.
struct AppWindows {
  // Makes the main dialog, the window of the driver that runs each configuration and
  // shows the reference downloads.
  std::function<std::unique_ptr<InstallerWindow>()> main_window;
  ConfigFileManager::LanguageSelector language_selector;
  ExtractionWindowMaker extraction_window;
};

// What ends the process when an exception escapes where nothing can catch it (a
// destructor, a thread, a noexcept function): "Error: " and its text, the finish line
// with -1, then exit code -1, instead of the runtime's silent abort (exit 3).
[[noreturn]] void EndOnUnexpectedError();

class CCorvaneApp {
 public:
  explicit CCorvaneApp(AppWindows windows);

  // Always false: no message loop runs outside the modal dialogs.
  bool InitInstance();
  // The process exit code.
  int32_t ExitInstance();

  int32_t return_code() const { return return_code_; }

 private:
  // A document loaded for one of the modes, and the driver with its main dialog that
  // fetched its references (and runs its configurations in the normal run). The window
  // goes first, while its driver is still there.
  struct LoadedDocument {
    LoadedDocument();
    ~LoadedDocument();
    ConfigFileManager manager;
    std::unique_ptr<InstallerUI> driver;
    std::unique_ptr<InstallerWindow> window;
  };

  void ReadCommandLine();
  // Shows a mode's listing, which the result file carries too.
  void ShowListing(const std::wstring& text);
  void LogStartBanner();
  // With |select| the configurations are selected and resolved, else the document is
  // only read (ConfigFileManager::LoadDocument).
  void Load(LoadedDocument& document, bool select = true);
  void RunMode();

  AppWindows windows_;
  InstallerCommandLineInfo command_line_;
  int32_t return_code_ = 0;
  // What the run did, for /ResultFile.
  RunResult result_;
  // Held from the start of any mode but the help until the process ends.
  KernelHandle single_run_;
};

// Puts the parsed command line in force: its UI level and sequence, the log switch and
// file (expanded here), and the component and control arguments of the session.
void ApplyCommandLine(const InstallerCommandLineInfo& command_line);
