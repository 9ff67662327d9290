// The configuration manager: from a document, wherever it is, to the ordered list of
// install configurations that the run hands to the installer driver. It finds and
// loads the main document (/ConfigFile, the embedded "CUSTOM" "RES_CONFIGURATION"
// resource, or configuration.xml beside the executable), asks about a schema version
// of another bootstrapper, offers the language selector, selects what fits the
// machine and resolves references.
//
// The windows it needs belong to the user interface, which plugs them in through two
// hooks: the main dialog (the installer driver that runs each configuration and shows
// the reference downloads) and the language selector. Without them the manager still
// loads, selects and resolves (reference downloads then run without a window), picks
// no language, and refuses to run configurations.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/config_files.h"
#include "platform/shared_any.h"

class InstallerUI;

class ConfigFileManager : public ConfigFiles {
 public:
  // Makes the main dialog; unset where the build has none.
  using InstallerUIFactory = std::function<shared_any<InstallerUI>()>;
  // Shows the language selector over the main document modally and returns how it
  // ended: IDOK once it stored language_id and language in the session, IDCANCEL, or
  // anything else for neither. Unset where the build has none.
  using LanguageSelector = std::function<int(const ConfigFile& document)>;

  static void SetInstallerUIFactory(InstallerUIFactory factory);
  static void SetLanguageSelector(LanguageSelector selector);

  // Creates the main dialog through the factory when one is set.
  ConfigFileManager();
  ~ConfigFileManager() override;

  // Replaces the main dialog (a test double, or none).
  void SetInstallerUI(const shared_any<InstallerUI>& ui) { ui_ = ui; }
  const shared_any<InstallerUI>& installer_ui() const { return ui_; }

  // Loads, tells on_document_loaded, checks the version, selects the language, selects
  // and resolves; the resolved configurations are appended to `configurations`. Throws
  // "Missing '<path>'", the loading errors, the version refusal, the nesting message,
  // "Language selection cancelled by user", a failed reference download and the
  // no-match message; catches nothing.
  void LoadConfigurations();
  // The run over `configurations` through the main dialog. Throws "The main dialog is
  // not available in this build" when there is none.
  void RunConfigurations();
  // The return code the main dialog recorded; the same error without one.
  int32_t GetReturnCode() const;

  bool LoadConfigFile() override;
  // Asks with Yes and No, Yes being the silent answer; true unless the answer is Yes.
  bool OnVersionMismatch(const std::wstring& version, const std::wstring& file_name) override;
  // Runs the download through the main dialog; false without one. A download that
  // does not complete throws "Error downloading reference configuration '<file>': "
  // and its error (or "the download did not complete" when it was cancelled).
  bool OnDownloadReferenceConfiguration(const shared_any<ReferenceConfiguration>& reference) override;
  bool RunConfiguration(const shared_any<InstallConfiguration>& configuration) override;
  bool SelectLanguage() override;
  // With /DisplayConfig: every configuration of the main document, unresolved.
  std::vector<shared_any<Configuration>> ResolveReferences(
      uint32_t lcid, const std::vector<shared_any<Configuration>>& list, int level) override;

  // Where the embedded configuration is looked up; nullptr is the executable itself.
  HMODULE module = nullptr;
  // Called with the main document right after it is read, before anything asks the
  // user (the version question, the language selector, reference downloads): the
  // application puts the document's UI level in force there. Unset: nothing is applied.
  std::function<void(const ConfigFile& document)> on_document_loaded;

 private:
  InstallerUI& RequireUI() const;

  shared_any<InstallerUI> ui_;
};

// The text shown when nothing fits: |message| with its first "%s" replaced by
// |count| in decimal and "%%" read as "%"; every other character, "%" included, stays
// as written. An empty message gives the standard text.
std::wstring NoMatchMessage(const std::wstring& message, size_t count);
