#include "app/run_configurations.h"

#include <string>

#include "app/banner.h"
#include "app/installer_ui.h"
#include "config/config_file.h"
#include "config/config_files.h"
#include "config/install_configuration.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/version.h"

void ApplyDocumentUILevel(const Configurations& root) { UILevelSetting().configuration_level = root.ui_level; }

void StartRunLog(const Configurations& root) {
  InstallerLog& log = Log();
  if (log.file_name().empty()) log.SetLogFile(root.log_file);
  if (!log.logging_enabled) {
    log.logging_enabled = root.log_enabled;
    // Detecting the system for lines that would be dropped could only fail.
    if (log.logging_enabled) LogBanner(Concat({"Corvane (CVN), version ", kBootstrapperVersion}));
  }
  ApplyDocumentUILevel(root);
  LogLine({"UI level: ", UILevelName(GetUILevel())});
}

void RunConfigurations(const Configurations& root, const std::vector<shared_any<Configuration>>& selected,
                       const std::function<bool(const shared_any<InstallConfiguration>&)>& run_configuration) {
  StartRunLog(root);
  for (const shared_any<Configuration>& configuration : selected) {
    if (configuration->type != configuration_install) {
      ThrowError({"Unexpected configuration type ", NumberText(configuration->type)});
    }
    // Only InstallConfiguration is made with the install type.
    if (!run_configuration(std::static_pointer_cast<InstallConfiguration>(configuration))) break;
  }
}

void RunConfigurations(const ConfigFiles& manager, InstallerUI* driver) {
  if (!driver) ThrowError("The main dialog is not available in this build");
  RunConfigurations(manager.config_file, manager.configurations,
                    [&manager, driver](const shared_any<InstallConfiguration>& configuration) {
                      const bool has_more = manager.configurations.back() != configuration;
                      return driver->Run(manager.config_file.lcid_type, configuration, has_more);
                    });
}
