#include "config/config_file_manager.h"

#include <utility>

#include "app/command_line.h"
#include "app/installer_ui.h"
#include "app/run_configurations.h"
#include "config/download_dialog.h"
#include "config/install_configuration.h"
#include "config/reference_configuration.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"
#include "session/version.h"

namespace {

ConfigFileManager::InstallerUIFactory& UIFactory() {
  static ConfigFileManager::InstallerUIFactory factory;
  return factory;
}

ConfigFileManager::LanguageSelector& Selector() {
  static ConfigFileManager::LanguageSelector selector;
  return selector;
}

}  // namespace

void ConfigFileManager::SetInstallerUIFactory(InstallerUIFactory factory) { UIFactory() = std::move(factory); }

void ConfigFileManager::SetLanguageSelector(LanguageSelector selector) { Selector() = std::move(selector); }

ConfigFileManager::ConfigFileManager() {
  if (UIFactory()) ui_ = UIFactory()();
}

ConfigFileManager::~ConfigFileManager() = default;

bool ConfigFileManager::LoadConfigFile() {
  const std::wstring& path = CommandLine().config_file;
  if (!path.empty()) {
    if (!FileExists(path)) ThrowError(L"Missing '" + path + L"'");
    config_file.LoadFile(path);
    return true;
  }
  if (ResourceExists(module, L"RES_CONFIGURATION", L"CUSTOM")) {
    config_file.LoadResource(L"CUSTOM", L"RES_CONFIGURATION", module);
    return true;
  }
  return false;
}

void ConfigFileManager::LoadConfigurations() {
  if (!LoadConfigFile()) {
    const std::wstring path = CombinePath(GetModuleDirectory(), L"configuration.xml");
    if (!FileExists(path)) ThrowError(L"Missing '" + path + L"'");
    config_file.LoadFile(path);
  }
  if (on_document_loaded) on_document_loaded(config_file);

  const std::wstring& version = config_file.schema.version;
  if (version != kBootstrapperVersion && OnVersionMismatch(version, config_file.file_name)) {
    ThrowError(L"Configuration version in '" + config_file.file_name + L"' " + version +
               L" does not match bootstrapper version " + kBootstrapperVersion);
  }

  if (SelectLanguage()) {
    LogLine(L"Locale chosen: " + NumberText(static_cast<uint32_t>(Session().language_id)));
  }

  const uint32_t lcid = static_cast<uint32_t>(Session().language_id);
  const InstallSequence sequence = Session().sequence;
  const std::vector<shared_any<Configuration>> supported = config_file.GetSupportedConfigurations(lcid, sequence);
  const std::vector<shared_any<Configuration>> resolved = ResolveReferences(lcid, supported, 0);
  configurations.insert(configurations.end(), resolved.begin(), resolved.end());

  // The manager's own lcid_type is never read from a document: the main one decides.
  const uint32_t final_lcid = lcid != 0 ? lcid : GetLcid(config_file.lcid_type);
  if (!GetSupportedConfigurations(final_lcid, sequence).empty()) return;

  ThrowError(NoMatchMessage(ExpandAllVariables(config_file.configuration_no_match_message),
                            config_file.configurations.size()));
}

bool ConfigFileManager::OnVersionMismatch(const std::wstring& version, const std::wstring& file_name) {
  const std::wstring question = L"Configuration " + file_name + L" version " + version +
                                L" does not match bootstrapper version.\r\nOpen and re-save configuration.xml "
                                L"with editor version " +
                                kBootstrapperVersion + L".\r\nContinue with installation?";
  return ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION, IDYES) != IDYES;
}

bool ConfigFileManager::SelectLanguage() {
  if (CommandLine().display_config || !config_file.show_language_selector || IsBasicOrSilent()) return false;
  if (!Selector()) return false;
  const int result = Selector()(config_file);
  if (result == IDOK) return true;
  if (result == IDCANCEL) ThrowError(L"Language selection cancelled by user");
  return false;
}

std::vector<shared_any<Configuration>> ConfigFileManager::ResolveReferences(
    uint32_t lcid, const std::vector<shared_any<Configuration>>& list, int level) {
  // The listing shows the document as written: nothing filtered, nothing fetched.
  if (CommandLine().display_config) return config_file.configurations;
  return ConfigFiles::ResolveReferences(lcid, list, level);
}

InstallerUI& ConfigFileManager::RequireUI() const {
  if (!ui_) ThrowError(L"The main dialog is not available in this build");
  return *ui_;
}

bool ConfigFileManager::OnDownloadReferenceConfiguration(const shared_any<ReferenceConfiguration>& reference) {
  if (!ui_) return false;
  const std::wstring file_name = ExpandAllVariables(reference->filename);
  LogLine(L"Downloading reference configuration to '" + file_name + L"'");
  // Without a download dialog there is nothing to fetch, and the dialog's run needs one.
  const shared_any<DownloadDialog>& dialog = reference->download_dialog;
  if (dialog && !ui_->RunDownloadConfiguration(dialog)) {
    // Whatever is at the destination is not what this run asked for: it is not loaded.
    ThrowError(L"Error downloading reference configuration '" + file_name + L"': " +
               (dialog->error().empty() ? std::wstring(L"the download did not complete") : dialog->error()));
  }
  return true;
}

bool ConfigFileManager::RunConfiguration(const shared_any<InstallConfiguration>& configuration) {
  InstallerUI& ui = RequireUI();
  const bool has_more = configurations.empty() || configurations.back() != configuration;
  return ui.Run(config_file.lcid_type, configuration, has_more);
}

int32_t ConfigFileManager::GetReturnCode() const { return RequireUI().GetReturnCode(); }

void ConfigFileManager::RunConfigurations() {
  RequireUI();
  ::RunConfigurations(*this);
}

std::wstring NoMatchMessage(const std::wstring& message, size_t count) {
  const std::wstring number = NumberText(count);
  if (message.empty()) {
    return L"No configuration matching locale and operating system found within " + number + L" configuration(s)";
  }
  return FillTemplate(message, number);
}
