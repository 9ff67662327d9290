#include "app/application.h"

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <string>

#include "app/banner.h"
#include "app/cabinet_modes.h"
#include "app/command_line.h"
#include "app/log.h"
#include "app/session.h"
#include "app/singletons.h"
#include "app/version.h"
#include "config/config_file_manager.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/text.h"

void CCorvaneApp::LogStartBanner() {
  // The lines would be dropped anyway; detecting the system for them could only fail.
  if (!Log().logging_enabled) return;
  LogBanner(std::wstring(L"Corvane (CVN) started, version ") + kBootstrapperVersion);
  for (const auto& entry : CommandLine().component_args) {
    LogLine(L"Component arguments: \"" + entry.first + L"\": " + entry.second);
  }
}

void CCorvaneApp::RunMode() {
  InstallerCommandLineInfo& command_line = CommandLine();
  if (command_line.display_help) {
    ShowMessageBox(UsageText(), MB_OK | MB_ICONINFORMATION, 0);
    return;
  }
  // Every other mode needs a configuration that loads, even those that only touch cabinets.
  ConfigFileManager manager;
  manager.LoadConfigurations();
  if (command_line.display_cab) {
    ShowEmbeddedCabinetList();
  } else if (command_line.extract_cab) {
    ConfigFileManager extracting;
    extracting.LoadConfigurations();
    ExtractAllEmbeddedCabinets(extracting.configurations);
  } else if (command_line.display_config) {
    ConfigFileManager listing;
    listing.LoadConfigurations();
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
