// The configuration manager: from a document, wherever it is, to the ordered list of
// install configurations that the run hands to the installer driver. It finds and
// loads the main document (/ConfigFile, the embedded "CUSTOM" "RES_CONFIGURATION"
// resource, or configuration.xml beside the executable), asks about a schema version
// of another bootstrapper, offers the language selector, selects what fits the
// machine and resolves references.
//
// The windows it needs belong to the user interface, which the application plugs in
// through two hooks: the language selector and the window that runs a reference's
// download. Without them the manager still loads, selects and resolves (reference
// downloads then run without a window) and picks no language. Running the
// configurations is the application's (app/run_configurations.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/config_files.h"
#include "platform/shared_any.h"

class DownloadDialog;

class ConfigFileManager : public ConfigFiles {
 public:
  // Shows the language selector over the main document modally and returns how it
  // ended: IDOK once it stored language_id and language in the session, IDCANCEL, or
  // anything else for neither.
  using LanguageSelector = std::function<int(const ConfigFile& document)>;
  // Runs a prepared download dialog in a window; true when its files arrived.
  using DownloadWindow = std::function<bool(const shared_any<DownloadDialog>& dialog)>;

  // Loads, tells on_document_loaded, checks the version, selects the language, selects
  // and resolves; the resolved configurations are appended to `configurations`. Throws
  // "Missing '<path>'", the loading errors, the version refusal, the nesting message,
  // "Language selection cancelled by user", a failed reference download and the
  // no-match message; catches nothing.
  void LoadConfigurations();
  // Its first steps alone: loads the main document, tells on_document_loaded and checks
  // the version, with their errors; selects nothing and fetches no reference.
  void LoadDocument();

  bool LoadConfigFile() override;
  // Asks with Yes and No, Yes being the silent answer; true unless the answer is Yes.
  bool OnVersionMismatch(const std::wstring& version, const std::wstring& file_name) override;
  // Runs the download in the download window; false without one. A download that
  // does not complete throws "Error downloading reference configuration '<file>': "
  // and its error (or "the download did not complete" when it was cancelled).
  bool OnDownloadReferenceConfiguration(const shared_any<ReferenceConfiguration>& reference,
                                        std::wstring& file_name) override;
  bool SelectLanguage() override;
  // In the listing mode: every configuration of the main document, unresolved.
  std::vector<shared_any<Configuration>> ResolveReferences(uint32_t lcid,
                                                           const std::vector<shared_any<Configuration>>& list,
                                                           int level) override;

  // The /ConfigFile path; empty looks for the embedded document, then configuration.xml.
  std::wstring config_file_path;
  // Set by loading: the file the main document was read from; empty for the embedded one.
  std::wstring document_path;
  // /DisplayConfig: the document is listed as written, with no language question and
  // no reference fetched.
  bool listing = false;
  // Where the embedded configuration is looked up; nullptr is the executable itself.
  HMODULE module = nullptr;
  // Unset: no language is picked.
  LanguageSelector language_selector;
  // Unset: a reference's download runs without a window.
  DownloadWindow download_window;
  // Set: fetches a reference's document instead of the two above, and may point the
  // file name at where it is to be read (an offline layout).
  std::function<bool(const shared_any<ReferenceConfiguration>& reference, std::wstring& file_name)> fetch_reference;
  // Called with the main document right after it is read, before anything asks the
  // user (the version question, the language selector, reference downloads): the
  // application puts the document's UI level in force there. Unset: nothing is applied.
  std::function<void(const ConfigFile& document)> on_document_loaded;
};

// The text shown when nothing fits: |message| with its first "%s" replaced by
// |count| in decimal and "%%" read as "%"; every other character, "%" included, stays
// as written. An empty message gives the standard text.
std::wstring NoMatchMessage(const std::wstring& message, size_t count);
