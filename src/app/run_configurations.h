// The normal run over the selected configurations: the document's log and UI-level
// settings, the run banner, and each install configuration in turn through the
// driver's Run, stopping at the first that says not to go on.
#pragma once

#include <functional>
#include <vector>

#include "platform/shared_any.h"

class Configuration;
class Configurations;
class ConfigFiles;
class InstallConfiguration;
class InstallerUI;

// Puts the document's ui_level in force as the configuration level (a level given on
// the command line still wins).
void ApplyDocumentUILevel(const Configurations& root);
// The document's log_file and log_enabled (unless the command line set them), with the
// run banner when that turns the log on, and its ui_level; logs "UI level: <level>".
void StartRunLog(const Configurations& root);
// StartRunLog, then each install configuration in turn. |root| carries the document's
// attributes (log_file, log_enabled, ui_level); each entry
// of |selected| must be an install configuration, else "Unexpected configuration type
// <n>" is thrown when it is reached.
void RunConfigurations(const Configurations& root, const std::vector<shared_any<Configuration>>& selected,
                       const std::function<bool(const shared_any<InstallConfiguration>&)>& run_configuration);
// The same over a loaded manager: its main document's root and its resolved list, each
// configuration run by |driver| with the main document's lcid_type, the last one without
// more to follow. Throws "The main dialog is not available in this build" without a driver.
void RunConfigurations(const ConfigFiles& manager, InstallerUI* driver);
