#include "app/application.h"

#include <windows.h>

#include <cxxabi.h>
#include <exception>
#include <string>
#include <utility>

#include "app/banner.h"
#include "app/cabinet_modes.h"
#include "app/command_line.h"
#include "app/installer_ui.h"
#include "app/run_configurations.h"
#include "app/single_run.h"
#include "config/config_file_manager.h"
#include "config/download_dialog.h"
#include "config/layout.h"
#include "platform/common_controls.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/version.h"

void ApplyCommandLine(const InstallerCommandLineInfo& command_line) {
  UILevelSetting().command_line_level = command_line.ui_level;
  InstallerSession& session = Session();
  session.sequence = command_line.sequence;
  if (command_line.log) Log().logging_enabled = true;
  // Expanded once the level and the sequence are in force; the control values are not yet.
  if (!command_line.log_file.empty()) Log().SetLogFile(command_line.log_file);
  session.component_args = command_line.component_args;
  session.control_values = command_line.control_args;
  // A continuation after a restart: the language chosen before it, and the folder the
  // run was started in, where its relative paths lead (gone: they fail as they would).
  if (command_line.language_id != 0) {
    session.language_id = command_line.language_id;
    session.language = command_line.language;
  }
  if (!command_line.directory.empty()) SetCurrentDirectoryPath(command_line.directory);
}

CCorvaneApp::CCorvaneApp(AppWindows windows) : windows_(std::move(windows)) {}

CCorvaneApp::LoadedDocument::LoadedDocument() = default;
CCorvaneApp::LoadedDocument::~LoadedDocument() = default;

void CCorvaneApp::ReadCommandLine() {
  // The switches before a bad argument take effect, so that a silent run stays silent,
  // and a logged one logs, while it reports the error.
  try {
    command_line_.Parse(ProcessArguments());
  } catch (...) {
    result_.path = command_line_.result_file;
    ApplyCommandLine(command_line_);
    throw;
  }
  result_.path = command_line_.result_file;
  ApplyCommandLine(command_line_);
}

void CCorvaneApp::ShowListing(const std::wstring& text) {
  result_.listing = text;
  ShowMessage(text, MB_OK | MB_ICONINFORMATION);
}

void CCorvaneApp::LogStartBanner() {
  // The lines would be dropped anyway; detecting the system for them could only fail.
  if (!Log().logging_enabled) return;
  LogBanner(Concat({"Corvane (CVN) started, version ", kBootstrapperVersion}));
  for (const auto& entry : command_line_.component_args) {
    LogLine({"Component arguments: \"", entry.first, "\": ", entry.second});
  }
}

void CCorvaneApp::Load(LoadedDocument& document, bool select) {
  ConfigFileManager& manager = document.manager;
  if (windows_.main_window) {
    document.window = windows_.main_window();
    document.driver = std::make_unique<InstallerUI>(*document.window);
    document.driver->command_line = command_line_;
    document.driver->run_result = &result_;
    InstallerUI* driver = document.driver.get();
    manager.download_window = [driver](const shared_any<DownloadDialog>& dialog) {
      return driver->RunDownloadConfiguration(dialog);
    };
  }
  manager.config_file_path = command_line_.config_file;
  manager.listing = command_line_.display_config;
  // A continuation after a restart comes with the language chosen before it.
  if (command_line_.language_id == 0) manager.language_selector = windows_.language_selector;
  // The document's UI level holds from the moment the document is read, for every
  // question and window that follows.
  manager.on_document_loaded = ApplyDocumentUILevel;
  if (select) {
    manager.LoadConfigurations();
  } else {
    manager.LoadDocument();
  }
}

void CCorvaneApp::RunMode() {
  const InstallerCommandLineInfo& command_line = command_line_;
  if (command_line.display_help) {
    ShowListing(UsageText());
    return;
  }
  single_run_ = TakeSingleRun(command_line.config_file);
  if (!single_run_) {
    ShowMessage(kAnotherSetupRunningText, MB_OK | MB_ICONWARNING);
    LogLine({"*** ", kAnotherSetupRunningText});
    result_.AddError(kAnotherSetupRunningText);
    return_code_ = kAnotherSetupRunning;
    return;
  }
  // Every other mode needs a configuration that loads, even those that only touch cabinets.
  // A layout is made on one machine for many: it takes the whole document.
  const bool layout = !command_line.layout.empty();
  LoadedDocument main;
  Load(main, !layout);
  if (layout) {
    StartRunLog(main.manager.config_file);
    const LayoutSummary summary = MakeLayout(main.manager, command_line.layout);
    return_code_ = summary.ExitCode();
    result_.SetLayout(summary.files, summary.bytes, summary.failed);
    ShowMessage(summary.Text(), MB_OK | (return_code_ != 0 ? MB_ICONERROR : MB_ICONINFORMATION));
  } else if (command_line.display_cab) {
    ShowListing(EmbeddedCabinetList());
  } else if (command_line.extract_cab) {
    LoadedDocument extracting;
    Load(extracting);
    ExtractAllEmbeddedCabinets(extracting.manager.configurations, windows_.extraction_window);
  } else if (command_line.display_config) {
    LoadedDocument listing;
    Load(listing);
    ShowListing(listing.manager.ToString());
  } else {
    RunConfigurations(main.manager, main.driver.get());
    return_code_ = main.driver->GetReturnCode();
  }
}

void EndOnUnexpectedError() {
  std::wstring text = L"an error that nothing caught";
  try {
    // Thrown again to read it, when there is one (std::terminate also ends without).
    if (abi::__cxa_current_exception_type()) throw;
  } catch (const std::exception& error) {
    text = ErrorText(error);
  } catch (...) {
  }
  try {
    LogLine({"Error: ", text});
    LogLine({"Corvane finished, return code=-1"});
  } catch (...) {
  }
  ExitProcess(static_cast<UINT>(-1));
}

bool CCorvaneApp::InitInstance() {
  std::set_terminate(EndOnUnexpectedError);
  InitCommonControlClasses();
  try {
    CreateSingletons();
    ReadCommandLine();
    LogStartBanner();
    RunMode();
  } catch (const std::exception& error) {
    return_code_ = -1;
    const std::wstring text = ErrorText(error);
    result_.AddError(text);
    try {
      ShowMessage(text, MB_OK | MB_ICONERROR);
    } catch (const std::exception&) {
      // The box itself failed; the log line below still records the error.
    }
    try {
      LogLine({"Error: ", text});
    } catch (const std::exception&) {
    }
  } catch (...) {
    return_code_ = -1;
  }
  return false;
}

int32_t CCorvaneApp::ExitInstance() {
  result_.Write(return_code_);
  try {
    LogLine({"Corvane finished, return code=", NumberText(return_code_)});
  } catch (const std::exception&) {
  }
  ReleaseSingletons();
  return return_code_;
}
