#include "app/application.h"

#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <string>

#include "app/command_line.h"
#include "app/log.h"
#include "app/session.h"
#include "app/singletons.h"
#include "app/version.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/os_info.h"

namespace {

const std::wstring kRule(67, L'-');

}  // namespace

void CCorvaneApp::LogStartBanner() {
  // The lines would be dropped anyway; detecting the system for them could only fail.
  if (!Log().logging_enabled) return;
  LogLine(kRule);
  LogLine(std::wstring(L"Corvane (CVN) started, version ") + kBootstrapperVersion);
  LogLine(L"Copyright (c) Corvane developers. All rights reserved.");
  LogLine(L"Operating system: " + GetOperatingSystemDescription());
  LogLine(kRule);
  LogLine(L"Sequence: " + SequenceName(Session().sequence));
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
  // Every other mode starts by loading the configurations, which this build cannot do yet.
  ThrowError(L"The configuration could not be read: this build of Corvane cannot load configurations yet");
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
    LogLine(L"Corvane finished, return code=" + std::to_wstring(return_code_));
  } catch (const std::exception&) {
  }
  ReleaseSingletons();
  return return_code_;
}
