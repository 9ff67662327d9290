#include "config/config_file_manager.h"

#include "config/download_dialog.h"
#include "config/install_configuration.h"
#include "config/reference_configuration.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"
#include "session/version.h"

// A given path wins outright: when that file is missing this throws instead of trying the embedded
// resource. False means neither source applies, and the caller turns to configuration.xml.
bool ConfigFileManager::LoadConfigFile() {
  if (!config_file_path.empty()) {
    if (!FileExists(config_file_path)) ThrowError({"Missing '", config_file_path, "'"});
    config_file.LoadFile(config_file_path);
    return true;
  }
  if (ResourceExists(module, L"RES_CONFIGURATION", L"CUSTOM")) {
    config_file.LoadResource(L"CUSTOM", L"RES_CONFIGURATION", module);
    return true;
  }
  return false;
}

void ConfigFileManager::LoadDocument() {
  document_path = config_file_path;
  if (!LoadConfigFile()) {
    document_path = CombinePath(GetModuleDirectory(), L"configuration.xml");
    if (!FileExists(document_path)) ThrowError({"Missing '", document_path, "'"});
    config_file.LoadFile(document_path);
  }
  if (on_document_loaded) on_document_loaded(config_file);

  const std::wstring& version = config_file.schema.version;
  if (version != kBootstrapperVersion && OnVersionMismatch(version, config_file.file_name)) {
    ThrowError({"Configuration version in '", config_file.file_name, "' ", version,
                " does not match bootstrapper version ", kBootstrapperVersion});
  }
}

void ConfigFileManager::LoadConfigurations() {
  LoadDocument();

  if (SelectLanguage()) {
    LogLine({"Locale chosen: ", NumberText(static_cast<uint32_t>(Session().language_id))});
  }

  const uint32_t lcid = static_cast<uint32_t>(Session().language_id);
  const InstallSequence sequence = Session().sequence;
  const std::vector<shared_any<Configuration>> supported = config_file.GetSupportedConfigurations(lcid, sequence);
  const std::vector<shared_any<Configuration>> resolved = ResolveReferences(lcid, supported, 0);
  for (const shared_any<Configuration>& configuration : resolved) configurations.push_back(configuration);

  // The manager's own lcid_type is never read from a document: the main one decides.
  const uint32_t final_lcid = lcid != 0 ? lcid : GetLcid(config_file.lcid_type);
  if (HasSupportedConfiguration(final_lcid)) return;

  ThrowError(NoMatchMessage(ExpandAllVariables(config_file.configuration_no_match_message),
                            config_file.configurations.size()));
}

bool ConfigFileManager::OnVersionMismatch(const std::wstring& version, const std::wstring& file_name) {
  const std::wstring question =
      Concat({"Configuration ", file_name, " version ", version,
              " does not match bootstrapper version.\r\nOpen and re-save configuration.xml ", "with editor version ",
              kBootstrapperVersion, ".\r\nContinue with installation?"});
  return ShowMessage(question, MB_YESNO | MB_ICONQUESTION, IDYES) != IDYES;
}

bool ConfigFileManager::SelectLanguage() {
  if (listing || !config_file.show_language_selector || IsBasicOrSilent()) return false;
  if (!language_selector) return false;
  const int result = language_selector(config_file);
  // Only IDOK reports a choice. Cancel ends the run by exception, and any other result goes on
  // with the session's present language.
  if (result == IDOK) return true;
  if (result == IDCANCEL) ThrowError("Language selection cancelled by user");
  return false;
}

std::vector<shared_any<Configuration>> ConfigFileManager::ResolveReferences(
    uint32_t lcid, const std::vector<shared_any<Configuration>>& list, int level) {
  // The listing shows the document as written: nothing filtered, nothing fetched.
  if (listing) return config_file.configurations;
  // The base recurses through the virtual call, so nested documents pass through this override
  // too.
  return ConfigFiles::ResolveReferences(lcid, list, level);
}

bool ConfigFileManager::OnDownloadReferenceConfiguration(const shared_any<ReferenceConfiguration>& reference,
                                                         std::wstring& file_name) {
  if (fetch_reference) return fetch_reference(reference, file_name);
  if (!download_window) return false;
  LogLine({"Downloading reference configuration to '", file_name, "'"});
  // Without a download dialog there is nothing to fetch, and the dialog's run needs one.
  const shared_any<DownloadDialog>& dialog = reference->download_dialog;
  if (dialog && !download_window(dialog)) {
    // Whatever is at the destination is not what this run asked for: it is not loaded.
    ThrowError({"Error downloading reference configuration '", file_name,
                "': ", (dialog->error().empty() ? std::wstring(L"the download did not complete") : dialog->error())});
  }
  return true;
}

std::wstring NoMatchMessage(const std::wstring& message, size_t count) {
  const std::wstring number = NumberText(count);
  if (message.empty()) {
    return Concat({"No configuration matching locale and operating system found within ", number, " configuration(s)"});
  }
  return FillTemplate(message, number);
}
