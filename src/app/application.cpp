#include "app/application.h"

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <string>

#include "app/banner.h"
#include "app/cabinet_modes.h"
#include "app/command_line.h"
#include "app/run_configurations.h"
#include "app/single_run.h"
#include "config/config_file_manager.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/version.h"

void CCorvaneApp::LogStartBanner() {
  // The lines would be dropped anyway; detecting the system for them could only fail.
  if (!Log().logging_enabled) return;
  LogBanner(std::wstring(L"Corvane (CVN) started, version ") + kBootstrapperVersion);
  for (const auto& entry : CommandLine().component_args) {
    LogLine(L"Component arguments: \"" + entry.first + L"\": " + entry.second);
  }
}

namespace {

// The document's UI level holds from the moment the document is read, for every question
// and window that follows.
void LoadWithDocumentLevel(ConfigFileManager& manager) {
  manager.on_document_loaded = ApplyDocumentUILevel;
  manager.LoadConfigurations();
}

}  // namespace

void CCorvaneApp::RunMode() {
  InstallerCommandLineInfo& command_line = CommandLine();
  if (command_line.display_help) {
    ShowMessageBox(UsageText(), MB_OK | MB_ICONINFORMATION, 0);
    return;
  }
  single_run_ = TakeSingleRun(command_line.config_file);
  if (!single_run_) {
    ShowMessageBox(kAnotherSetupRunningText, MB_OK | MB_ICONWARNING, 0);
    LogLine(std::wstring(L"*** ") + kAnotherSetupRunningText);
    return_code_ = kAnotherSetupRunning;
    return;
  }
  // Every other mode needs a configuration that loads, even those that only touch cabinets.
  ConfigFileManager manager;
  LoadWithDocumentLevel(manager);
  if (command_line.display_cab) {
    ShowEmbeddedCabinetList();
  } else if (command_line.extract_cab) {
    ConfigFileManager extracting;
    LoadWithDocumentLevel(extracting);
    ExtractAllEmbeddedCabinets(extracting.configurations);
  } else if (command_line.display_config) {
    ConfigFileManager listing;
    LoadWithDocumentLevel(listing);
    ShowMessageBox(listing.ToString(), MB_OK | MB_ICONINFORMATION, 0);
  } else {
    manager.RunConfigurations();
    return_code_ = manager.GetReturnCode();
  }
}

bool CCorvaneApp::InitInstance() {
  InitCommonControls();
  try {
    CreateSingletons();
    CommandLine().Parse(ProcessArguments());
    LogStartBanner();
    Session().component_args = CommandLine().component_args;
    Session().control_values = CommandLine().control_args;
    RunMode();
  } catch (const std::exception& error) {
    return_code_ = -1;
    const std::wstring text = ErrorText(error);
    try {
      ShowMessageBox(text, MB_OK | MB_ICONERROR, 0);
    } catch (const std::exception&) {
      // The box itself failed; the log line below still records the error.
    }
    try {
      LogLine(L"Error: " + text);
    } catch (const std::exception&) {
    }
  } catch (...) {
    return_code_ = -1;
  }
  return false;
}

int32_t CCorvaneApp::ExitInstance() {
  try {
    LogLine(L"Corvane finished, return code=" + NumberText(return_code_));
  } catch (const std::exception&) {
  }
  ReleaseSingletons();
  return return_code_;
}
