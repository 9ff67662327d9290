// The set of configuration documents behind one run: the main document, and the
// selected configurations with every reference replaced, in place, by the fitting
// configurations of the document it names. The list inherited from Configurations
// holds that result; what asks the user is left to a subclass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "platform/shared_any.h"

class ReferenceConfiguration;

// The deepest reference chain that resolves: the main document is level 0.
constexpr int kMaxReferenceLevel = 10;

class ConfigFiles : public Configurations {
 public:
  // True when a document from the command line or the embedded resource was loaded
  // into config_file.
  virtual bool LoadConfigFile() = 0;
  // True when the user declines to go on with a document of another schema version.
  virtual bool OnVersionMismatch(const std::wstring& version, const std::wstring& file_name) = 0;
  // True when the reference's download was handled; otherwise its download dialog, if
  // any, runs without a window. |file_name| (the expanded filename) may be pointed at
  // another copy of the document to read.
  virtual bool OnDownloadReferenceConfiguration(const shared_any<ReferenceConfiguration>& reference,
                                                std::wstring& file_name) = 0;
  // True when the user chose a language (stored in the session).
  virtual bool SelectLanguage() = 0;
  // The list with each reference replaced by the resolved supported configurations of
  // its document; order is kept. Throws the nesting message at kMaxReferenceLevel, the
  // loading errors of a referenced document and the version refusal. A referenced
  // document is released once resolved; its configurations live on in the result.
  virtual std::vector<shared_any<Configuration>> ResolveReferences(
      uint32_t lcid, const std::vector<shared_any<Configuration>>& configurations, int level);

  // The main document; stays loaded for the whole run, since the run reads its root.
  ConfigFile config_file;
  // Every configuration of a referenced document is taken, whatever fits the machine
  // (an offline layout is made on one machine for many).
  bool whole_documents = false;
};
