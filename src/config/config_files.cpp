#include "config/config_files.h"

#include <memory>

#include "config/download_dialog.h"
#include "config/reference_configuration.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"
#include "session/version.h"

std::vector<shared_any<Configuration>> ConfigFiles::ResolveReferences(
    uint32_t lcid, const std::vector<shared_any<Configuration>>& configurations, int level) {
  // Checked before the list is looked at: a document that references itself ends here.
  if (level >= kMaxReferenceLevel) {
    ThrowError({"Maximum nested reference configuration level of ", NumberText(kMaxReferenceLevel),
                " reached. Do you have a circular reference?"});
  }
  std::vector<shared_any<Configuration>> result;
  for (const shared_any<Configuration>& configuration : configurations) {
    if (configuration->type != configuration_reference) {
      result.push_back(configuration);
      continue;
    }
    auto reference = std::static_pointer_cast<ReferenceConfiguration>(configuration);
    std::wstring file_name = ExpandAllVariables(reference->filename);
    LogLine({"Downloading reference configuration to '", file_name, "'"});
    if (reference->download_dialog) reference->download_dialog->Prepare();
    if (!OnDownloadReferenceConfiguration(reference, file_name) && reference->download_dialog) {
      reference->download_dialog->Exec();
    }
    ConfigFile document;
    document.LoadFile(file_name);
    if (document.schema.version != kBootstrapperVersion && OnVersionMismatch(document.schema.version, file_name)) {
      ThrowError({"Downloaded configuration ", file_name, " version ", document.schema.version,
                  " does not match bootstrapper version ", kBootstrapperVersion});
    }
    const std::vector<shared_any<Configuration>> supported =
        whole_documents ? document.configurations : document.GetSupportedConfigurations(lcid, Session().sequence);
    const std::vector<shared_any<Configuration>> resolved = ResolveReferences(lcid, supported, level + 1);
    for (const shared_any<Configuration>& configuration : resolved) result.push_back(configuration);
  }
  return result;
}
